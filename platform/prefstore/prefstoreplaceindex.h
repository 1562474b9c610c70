#pragma once

#include <QHashFunctions>
#include <QVector>

// Places in a list (row numbers, say) found by what lies at them: an
// open-addressed table in one block, where a hash node per place would cost
// an allocation each, and as much again to free. The caller hashes what
// lies at a place and tells whether a place holds what it looks for.
class PrefstorePlaceIndex
{
public:
    // The place whose content is the one looked for (same(place) holds),
    // or -1.
    template<typename Same> int find(uint hash, Same same) const
    {
        if (m_slots.isEmpty())
            return -1;
        const uint mask = uint(m_slots.size()) - 1;
        for (uint i = hash & mask; m_slots.at(int(i)).place >= 0; i = (i + 1) & mask) {
            const Slot &slot = m_slots.at(int(i));
            if (slot.hash == hash && same(slot.place))
                return slot.place;
        }
        return -1;
    }

    // Makes place the one found for its content, in place of an earlier
    // place of the same content (same(earlier) holds).
    template<typename Same> void insert(uint hash, int place, Same same)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        const uint mask = uint(m_slots.size()) - 1;
        uint i = hash & mask;
        for (; m_slots.at(int(i)).place >= 0; i = (i + 1) & mask) {
            Slot &slot = m_slots[int(i)];
            if (slot.hash == hash && same(slot.place)) {
                slot.place = place;
                return;
            }
        }
        m_slots[int(i)] = { hash, place };
        ++m_count;
    }

    // The earlier place of the same content (same(earlier) holds), or -1
    // once place is made the one found for it.
    template<typename Same> int insertNew(uint hash, int place, Same same)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        const uint mask = uint(m_slots.size()) - 1;
        uint i = hash & mask;
        for (; m_slots.at(int(i)).place >= 0; i = (i + 1) & mask) {
            const Slot &slot = m_slots.at(int(i));
            if (slot.hash == hash && same(slot.place))
                return slot.place;
        }
        m_slots[int(i)] = { hash, place };
        ++m_count;
        return -1;
    }

    // Asks the processor for the slot where a search for the hash begins,
    // so that inserts of many places in a row wait for memory side by side
    // rather than one after the other.
    void prefetch(uint hash) const
    {
        if (!m_slots.isEmpty())
            __builtin_prefetch(m_slots.constData() + (hash & (uint(m_slots.size()) - 1)));
    }

    bool isEmpty() const
    {
        return m_count == 0;
    }

    // Room for this many places without growing, made in one step: growing
    // to it would fill and rehash every smaller table on the way.
    void reserve(int count)
    {
        int size = qMax(16, int(m_slots.size()));
        while (count * 2 > size)
            size *= 2;
        if (size > m_slots.size())
            growTo(size);
    }

    void clear()
    {
        m_slots.clear();
        m_count = 0;
    }

    // The seed for qHash: with one, Qt hashes texts with the processor's
    // CRC instructions where it has them (a group name in a fifth less time).
    static constexpr uint Seed = 1;

    // qHash's values of texts that differ in their last character lie side
    // by side, which would crowd them together in the table: mixed, the low
    // bits depend on every character.
    static uint mix(uint h)
    {
        h ^= h >> 16;
        h *= 0x45d9f3bu;
        h ^= h >> 16;
        return h;
    }

private:
    struct Slot
    {
        uint hash;
        // -1 where free.
        int place;
    };

    void grow()
    {
        growTo(qMax(16, int(m_slots.size()) * 2));
    }

    void growTo(int size)
    {
        // Made at its size: growing in place would round its room up to
        // twice that, a power of two of bytes plus the header.
        QVector<Slot> old(size, { 0, -1 });
        m_slots.swap(old);
        const uint mask = uint(m_slots.size()) - 1;
        for (const Slot &slot : old) {
            if (slot.place < 0)
                continue;
            uint i = slot.hash & mask;
            while (m_slots.at(int(i)).place >= 0)
                i = (i + 1) & mask;
            m_slots[int(i)] = slot;
        }
    }

    // A power of two long, and at most half full.
    QVector<Slot> m_slots;
    int m_count = 0;
};
