#include "prefstore.h"

#include "prefstorefile.h"
#include "prefstoreformat.h"
#include "prefstorelayer.h"
#include "prefstorelock.h"
#include "prefstoreplaceindex.h"
#include "prefstorerewrite.h"

#include <lingod.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>

namespace {

const char TranslationDomain[] = "brellconfig5";

// The locales' places among prefstoreLocales(), which readers look up.
QHash<QString, int> localeRanks()
{
    QHash<QString, int> ranks;
    const QStringList locales = prefstoreLocales();
    for (const QString &locale : locales)
        ranks.insert(locale, ranks.size());
    return ranks;
}

// The folder of a configuration location where the user's files go: Qt's,
// when Qt takes it from an absolute XDG_CONFIG_HOME or HOME. A relative
// XDG_CONFIG_HOME counts as unset (Qt would take it from the working
// folder), as the XDG base directory rules say. Empty when HOME is not
// absolute either: unset, Qt takes "/" for it, and the files would go to /.config.
QString userFolder(QStandardPaths::StandardLocation location)
{
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    if (configHome.startsWith('/'))
        return QStandardPaths::writableLocation(location);
    const QByteArray home = qgetenv("HOME");
    if (!home.startsWith('/'))
        return QString();
    if (configHome.isEmpty())
        return QStandardPaths::writableLocation(location);
    return QFile::decodeName(home) + QStringLiteral("/.config");
}

// Calls take with each name of a name-set value (a QStringView or a
// QLatin1String, as the store holds it), in file order; empty parts name
// nothing. No names are copied: a list of many events costs no string each.
template<typename Text, typename Take> void forEachName(Text value, QChar separator, Take take)
{
    int from = 0;
    for (int at = 0; at <= int(value.size()); ++at) {
        if (at < int(value.size()) && value.at(at) != separator)
            continue;
        if (at > from)
            take(value.mid(from, at - from));
        from = at + 1;
    }
}

// The name's bit, by its place among the names offered; 0 for another name.
template<typename Name> quint32 nameBit(Name name, const QStringList &names)
{
    for (int i = 0; i < names.size(); ++i) {
        if (QStringView(names.at(i)) == name)
            return 1u << i;
    }
    return 0;
}

quint32 nameBits(const QString &value, const PrefstoreNameSet &set)
{
    quint32 bits = 0;
    forEachName(
        QStringView(value), set.separator, [&](QStringView name) { bits |= nameBit(name, set.names); });
    return bits;
}

void appendName(QString *names, QChar separator, QStringView name)
{
    if (!names->isEmpty())
        names->append(separator);
    names->append(name.data(), int(name.size()));
}

void appendName(QString *names, QChar separator, QLatin1String name)
{
    if (!names->isEmpty())
        names->append(separator);
    names->append(name);
}

uint changeHash(const QString &group, const QString &key)
{
    const uint seed = PrefstorePlaceIndex::Seed;
    return PrefstorePlaceIndex::mix(qHash(group, seed) ^ (qHash(key, seed) * 0x9e3779b1u));
}

} // namespace

class PrefstorePrivate
{
public:
    // The layer's best value for the user's languages, or null.
    const PrefstoreLayer::Text *valueIn(
        const PrefstoreLayer &layer, const PrefstoreLayer::Group &group, const QString &key) const;
    // A group in every layer that has it, best first.
    struct LayerGroup
    {
        const PrefstoreLayer *layer;
        const PrefstoreLayer::Group *group;
    };
    using GroupStack = QVarLengthArray<LayerGroup, 4>;
    const GroupStack &groupStack(const QString &group) const;
    // The layers in the order their groups and keys are listed.
    QVector<const PrefstoreLayer *> listingOrder() const;
    // Returns the change's place.
    int addPending(const QString &group, const QString &key, const QString &value);
    // A plain write or revert at this place ends a name-set write there.
    void forgetNameSetEdit(int at);
    // Whether the pending change at this place still counts: a later revert
    // of its group replaces it.
    bool isLive(int at) const;
    // The place of the key's latest change, or -1.
    int latestChange(const QString &group, const QString &key) const;
    // The place of the group's latest revert, or -1.
    int latestGroupRevert(const QString &group) const;
    bool isGroupRevert(int at) const;
    // A group's revert reaches only the keys this object knew of (read,
    // written or reverted since it last read the file), so that a key another
    // program added meanwhile survives, as it would reverts of each key.
    void revertGroupIn(PrefstoreLayer *layer, const QString &group) const;
    // The reverts of the group's keys that the revert at this place makes.
    void appendGroupRevert(const PrefstoreLayer &layer, const PrefstoreLayer::Group &group, int at,
        QVector<PrefstoreChange> *changes) const;
    // What the key reads once the user's file holds what the layer does
    // (without it, when a revert of the group is pending), where a layer
    // holds it; null for nothing.
    PrefstoreTextView valueOnceWritten(
        const PrefstoreLayer &layer, const QString &group, const QString &key) const;
    // The values that the name-set writes make of what the layer holds, by
    // place; null where the layer holds the change already.
    QHash<int, QString> resolveNameSets(const PrefstoreLayer &layer) const;
    // What the live write at this place puts into the file (resolved as
    // above); false when it leaves the key as it is.
    bool valueToWrite(int at, const QHash<int, QString> &resolved, QString *value) const;
    // The pending changes that change what the layer holds.
    QVector<PrefstoreChange> effectiveChanges(
        const PrefstoreLayer &layer, const QHash<int, QString> &resolved) const;
    void applyPending(PrefstoreLayer *layer, const QHash<int, QString> &resolved) const;
    // Reads the file as a layer beneath the user's, or takes it from the
    // earlier store when that read the same bytes from it.
    void addLowerLayer(const QString &path, const PrefstorePrivate *earlier);
    bool fail(const QString &reason);
    bool failWithoutFolder();

    // A name-set write (see PrefstoreGroup::writeNameSetEntry()): the names
    // it adds and removes, as bits by their place in set.names.
    struct NameSetEdit
    {
        quint32 added;
        quint32 removed;
        PrefstoreNameSet set;
        QString inheritedGroup;
    };

    // As given, for the reason a store without a folder gives.
    QString m_fileName;
    // Empty without a folder for it.
    QString m_filePath;
    PrefstoreLayer m_user;
    // Beneath the user's file, best first: the system-wide files of the
    // same name, then the added sources.
    QVector<PrefstoreLayer> m_lower;
    int m_cascadeCount = 0;
    QHash<QString, int> m_localeRanks;
    // In the order first made; writes and reverts (null value) alike, and
    // the reverts of whole groups (the places m_groupReverts names), made
    // into reverts of the keys the file holds when it is written.
    QVector<PrefstoreChange> m_pending;
    // The place of each key's latest change, and of each group's latest revert.
    PrefstorePlaceIndex m_pendingIndex;
    PrefstorePlaceIndex m_groupReverts;
    // The name-set writes among m_pending, by place.
    QHash<int, NameSetEdit> m_nameSetEdits;
    QString m_error;

    // Reads go group by group, so the last group's stack is kept until any
    // layer changes.
    mutable QString m_stackGroup;
    mutable GroupStack m_stack;
    mutable bool m_stackValid = false;

    mutable QString m_rankedLocale;
    mutable int m_rankedLocaleRank = 0;
};

const PrefstoreLayer::Text *PrefstorePrivate::valueIn(
    const PrefstoreLayer &layer, const PrefstoreLayer::Group &group, const QString &key) const
{
    const PrefstoreLayer::Key *found = layer.find(group, key);
    if (!found)
        return nullptr;
    if (!m_localeRanks.isEmpty()) {
        int bestRank = m_localeRanks.size();
        const PrefstoreLayer::Text *best = nullptr;
        for (const PrefstoreLayer::Variant *variant = layer.firstVariant(*found); variant;
             variant = layer.nextVariant(*variant)) {
            const QString &locale = layer.locale(*variant);
            // The variants of a file share their locales' names, which repeat
            // from key to key: the last one's rank is kept.
            if (locale.constData() != m_rankedLocale.constData()) {
                m_rankedLocale = locale;
                m_rankedLocaleRank = m_localeRanks.value(locale, m_localeRanks.size());
            }
            const int rank = m_rankedLocaleRank;
            if (rank < bestRank) {
                bestRank = rank;
                best = &variant->value;
            }
        }
        if (best)
            return best;
    }
    return found->value.isNull() ? nullptr : &found->value;
}

const PrefstorePrivate::GroupStack &PrefstorePrivate::groupStack(const QString &group) const
{
    // Mostly the very name kept, which a handle of the group holds: its
    // characters then lie in the same place.
    const bool kept = m_stackGroup.constData() == group.constData() && m_stackGroup.size() == group.size();
    if (m_stackValid && (kept || prefstoreSame(m_stackGroup, group)))
        return m_stack;
    m_stack.clear();
    if (const PrefstoreLayer::Group *own = m_user.group(group))
        m_stack.append({ &m_user, own });
    for (const PrefstoreLayer &layer : m_lower) {
        if (const PrefstoreLayer::Group *lower = layer.group(group))
            m_stack.append({ &layer, lower });
    }
    m_stackGroup = group;
    m_stackValid = true;
    return m_stack;
}

QVector<const PrefstoreLayer *> PrefstorePrivate::listingOrder() const
{
    // The added sources come first so that lists follow the order the
    // application's author wrote, whatever the user edited since.
    QVector<const PrefstoreLayer *> layers;
    layers.reserve(m_lower.size() + 1);
    for (int i = m_cascadeCount; i < m_lower.size(); ++i)
        layers.append(&m_lower.at(i));
    for (int i = 0; i < m_cascadeCount; ++i)
        layers.append(&m_lower.at(i));
    layers.append(&m_user);
    return layers;
}

int PrefstorePrivate::addPending(const QString &group, const QString &key, const QString &value)
{
    m_stackValid = false;
    const int latest = latestChange(group, key);
    // Changed in place unless its group was reverted since: it must then
    // come after that revert.
    if (latest >= 0 && isLive(latest)) {
        m_pending[latest].value = value;
        return latest;
    }
    m_pending.append({ group, key, value });
    const int at = int(m_pending.size()) - 1;
    m_pendingIndex.insert(changeHash(group, key), at,
        [&](int at) { return m_pending.at(at).group == group && m_pending.at(at).key == key; });
    return at;
}

void PrefstorePrivate::forgetNameSetEdit(int at)
{
    if (!m_nameSetEdits.isEmpty())
        m_nameSetEdits.remove(at);
}

int PrefstorePrivate::latestChange(const QString &group, const QString &key) const
{
    return m_pendingIndex.find(changeHash(group, key),
        [&](int at) { return m_pending.at(at).group == group && m_pending.at(at).key == key; });
}

int PrefstorePrivate::latestGroupRevert(const QString &group) const
{
    if (m_groupReverts.isEmpty())
        return -1;
    return m_groupReverts.find(PrefstorePlaceIndex::mix(qHash(group, PrefstorePlaceIndex::Seed)),
                               [&](int at) { return m_pending.at(at).group == group; });
}

bool PrefstorePrivate::isLive(int at) const
{
    // A group's revert comes before the changes that count.
    return latestGroupRevert(m_pending.at(at).group) <= at;
}

bool PrefstorePrivate::isGroupRevert(int at) const
{
    return latestGroupRevert(m_pending.at(at).group) == at;
}

void PrefstorePrivate::revertGroupIn(PrefstoreLayer *layer, const QString &group) const
{
    const PrefstoreLayer::Group *known = m_user.groupWithRemovedKeys(group);
    const PrefstoreLayer::Group *held = layer->group(group);
    if (!known || !held)
        return;
    for (const PrefstoreLayer::Key &key : layer->keys(*held)) {
        if (key.isPresent() && m_user.indexOf(*known, layer->name(key)) >= 0)
            layer->remove(group, layer->name(key));
    }
}

void PrefstorePrivate::appendGroupRevert(const PrefstoreLayer &layer, const PrefstoreLayer::Group &group,
    int at, QVector<PrefstoreChange> *changes) const
{
    const PrefstoreLayer::Group *known = m_user.groupWithRemovedKeys(group.name);
    if (!known)
        return;
    for (const PrefstoreLayer::Key &key : layer.keys(group)) {
        const QString &name = layer.name(key);
        if (!key.isPresent() || m_user.indexOf(*known, name) < 0)
            continue;
        // A key changed after the revert is a change of its own.
        if (latestChange(group.name, name) < at)
            changes->append({ group.name, name, QString() });
    }
}

PrefstoreTextView PrefstorePrivate::valueOnceWritten(
    const PrefstoreLayer &layer, const QString &group, const QString &key) const
{
    // A pending revert of the group takes the key out of the user's file:
    // this store wrote the key, so the revert reaches it.
    const PrefstoreLayer::Group *own = latestGroupRevert(group) < 0 ? layer.group(group) : nullptr;
    if (const PrefstoreLayer::Text *value = own ? valueIn(layer, *own, key) : nullptr)
        return layer.view(*value);
    for (const PrefstoreLayer &lower : m_lower) {
        const PrefstoreLayer::Group *held = lower.group(group);
        if (const PrefstoreLayer::Text *value = held ? valueIn(lower, *held, key) : nullptr)
            return lower.view(*value);
    }
    return PrefstoreTextView();
}

QHash<int, QString> PrefstorePrivate::resolveNameSets(const PrefstoreLayer &layer) const
{
    QHash<int, QString> values;
    for (auto edit = m_nameSetEdits.constBegin(); edit != m_nameSetEdits.constEnd(); ++edit) {
        if (!isLive(edit.key()))
            continue;
        const PrefstoreChange &change = m_pending.at(edit.key());
        const QChar separator = edit->set.separator;
        const QStringList &offered = edit->set.names;
        PrefstoreTextView held = valueOnceWritten(layer, change.group, change.key);
        if (held.isNull() && !edit->inheritedGroup.isEmpty())
            held = valueOnceWritten(layer, edit->inheritedGroup, change.key);
        quint32 heldBits = 0;
        held.read([&](auto text) {
            forEachName(text, separator, [&](auto name) { heldBits |= nameBit(name, offered); });
        });
        const quint32 wanted = (heldBits | edit->added) & ~edit->removed;
        if (wanted == heldBits) {
            values.insert(edit.key(), QString());
            continue;
        }
        QString names;
        for (int i = 0; i < offered.size(); ++i) {
            if (wanted & 1u << i)
                appendName(&names, separator, QStringView(offered.at(i)));
        }
        held.read([&](auto text) {
            forEachName(text, separator, [&](auto name) {
                if (!nameBit(name, offered))
                    appendName(&names, separator, name);
            });
        });
        // Not null, which would read as a revert.
        values.insert(edit.key(), names.isNull() ? QStringLiteral("") : names);
    }
    return values;
}

bool PrefstorePrivate::valueToWrite(int at, const QHash<int, QString> &resolved, QString *value) const
{
    const auto found = resolved.isEmpty() ? resolved.constEnd() : resolved.constFind(at);
    if (found == resolved.constEnd()) {
        *value = m_pending.at(at).value;
        return true;
    }
    *value = *found;
    return !found->isNull();
}

QVector<PrefstoreChange> PrefstorePrivate::effectiveChanges(
    const PrefstoreLayer &layer, const QHash<int, QString> &resolved) const
{
    QVector<PrefstoreChange> changes;
    QString value;
    for (int at = 0; at < m_pending.size(); ++at) {
        if (!isLive(at))
            continue;
        const PrefstoreChange &change = m_pending.at(at);
        const PrefstoreLayer::Group *group = layer.group(change.group);
        if (isGroupRevert(at)) {
            if (group)
                appendGroupRevert(layer, *group, at, &changes);
            continue;
        }
        if (!valueToWrite(at, resolved, &value))
            continue;
        const PrefstoreLayer::Key *key = group ? layer.find(*group, change.key) : nullptr;
        const bool holdsIt = key && key->variants < 0 && layer.holds(key->value, value);
        if (value.isNull() ? key != nullptr : !holdsIt)
            changes.append({ change.group, change.key, value });
    }
    return changes;
}

void PrefstorePrivate::applyPending(PrefstoreLayer *layer, const QHash<int, QString> &resolved) const
{
    QString value;
    for (int at = 0; at < m_pending.size(); ++at) {
        if (!isLive(at))
            continue;
        const PrefstoreChange &change = m_pending.at(at);
        if (isGroupRevert(at))
            revertGroupIn(layer, change.group);
        else if (!valueToWrite(at, resolved, &value))
            continue;
        else if (value.isNull())
            layer->remove(change.group, change.key);
        else
            layer->setValue(change.group, change.key, value);
    }
}

void PrefstorePrivate::addLowerLayer(const QString &path, const PrefstorePrivate *earlier)
{
    m_lower.append(PrefstoreLayer());
    m_lower.last().read(path, earlier ? &earlier->m_lower : nullptr);
}

bool PrefstorePrivate::fail(const QString &reason)
{
    m_error = lingod(TranslationDomain, "cannot write %1: %2")
                  .subs(m_filePath.isEmpty() ? m_fileName : m_filePath)
                  .subs(reason)
                  .toString();
    qCWarning(PREFSTORE_LOG, "%s", qUtf8Printable(m_error));
    return false;
}

bool PrefstorePrivate::failWithoutFolder()
{
    return fail(lingod(
        TranslationDomain, "neither XDG_CONFIG_HOME nor HOME names an absolute folder for the settings")
                    .toString());
}

PrefstoreBase::~PrefstoreBase() = default;

QString prefstoreUserFolder(QStandardPaths::StandardLocation location)
{
    return userFolder(location);
}

QStringList prefstoreSystemFolders(QStandardPaths::StandardLocation location)
{
    // Qt lists its own idea of the user's folder first.
    const QString ownFolder = userFolder(location);
    const QString qtFolder = QStandardPaths::writableLocation(location);
    QStringList folders = QStandardPaths::standardLocations(location);
    folders.removeAll(ownFolder);
    folders.removeAll(qtFolder);
    return folders;
}

QStringList prefstoreLocales()
{
    QStringList locales;
    auto add = [&locales](const QString &locale) {
        if (!locale.isEmpty() && !locales.contains(locale))
            locales.append(locale);
    };
    for (const QString &language : lingodLanguages()) {
        const int at = language.indexOf(QLatin1Char('@'));
        const QString modifier = at >= 0 ? language.mid(at) : QString();
        const QString base = at >= 0 ? language.left(at) : language;
        const int underscore = base.indexOf(QLatin1Char('_'));
        const QString lang = underscore >= 0 ? base.left(underscore) : base;
        if (underscore >= 0 && !modifier.isEmpty())
            add(base + modifier);
        if (underscore >= 0)
            add(base);
        if (!modifier.isEmpty())
            add(lang + modifier);
        add(lang);
    }
    return locales;
}

Prefstore::Prefstore(
    const QString &file, OpenFlags mode, QStandardPaths::StandardLocation location, const Prefstore *earlier)
    : d(new PrefstorePrivate)
{
    const QString ownFolder = userFolder(location);
    d->m_fileName = file;
    if (!ownFolder.isEmpty())
        d->m_filePath = ownFolder + QLatin1Char('/') + file;
    d->m_localeRanks = localeRanks();
    if (!d->m_filePath.isEmpty())
        d->m_user.read(d->m_filePath);
    if (mode & CascadeConfig) {
        const QStringList folders = prefstoreSystemFolders(location);
        for (const QString &folder : folders) {
            const QString path = folder + QLatin1Char('/') + file;
            if (!QFileInfo::exists(path))
                continue;
            d->addLowerLayer(path, earlier ? earlier->d.get() : nullptr);
            ++d->m_cascadeCount;
        }
    }
}

// Unflushed changes are dropped on purpose: a cancelled edit must leave the
// user's file as it was.
Prefstore::~Prefstore() = default;

void Prefstore::addConfigSources(const QStringList &files, const Prefstore *earlier)
{
    d->m_stackValid = false;
    for (const QString &path : files)
        d->addLowerLayer(path, earlier ? earlier->d.get() : nullptr);
}

QStringList Prefstore::groupNames() const
{
    QStringList names;
    forEachGroupName([&names](const QString &name) { names.append(name); });
    return names;
}

void Prefstore::forEachGroupName(const std::function<void(const QString &name)> &take) const
{
    // A layer lists each group once; a group listed by an earlier layer is
    // found in that layer's own index, which costs less than a set of every name.
    const QVector<const PrefstoreLayer *> layers = d->listingOrder();
    bool listed = false;
    for (int at = 0; at < layers.size(); ++at) {
        // Nothing listed yet: the layers before have no groups to look in.
        const bool lookBefore = listed;
        layers.at(at)->forEachGroupName([&](const QString &name) {
            const auto listedBefore
                = [&name](const PrefstoreLayer *layer) { return layer->group(name) != nullptr; };
            if (lookBefore && std::any_of(layers.constBegin(), layers.constBegin() + at, listedBefore))
                return;
            listed = true;
            take(name);
        });
    }
}

bool Prefstore::flush()
{
    if (d->m_pending.isEmpty())
        return true;
    if (d->m_filePath.isEmpty())
        return d->failWithoutFolder();
    PrefstoreLock lock(lockPath());
    if (!lock.acquire(PrefstoreLock::WriterTimeoutMs))
        return d->fail(lock.errorString());
    return flush(&lock);
}

bool Prefstore::flush(PrefstoreLock *lock)
{
    if (d->m_pending.isEmpty())
        return true;
    d->m_error.clear();
    if (d->m_filePath.isEmpty())
        return d->failWithoutFolder();
    // Never write under another file's lock.
    PrefstoreLock own(lockPath());
    PrefstoreLock *held = lock->path() == lockPath() ? lock : &own;
    if (!held->isLocked() && !held->acquire(0))
        return d->fail(held->errorString());
    // Always re-read: another writer may have replaced the file within the
    // same second and at the same size.
    QByteArray content;
    QString error;
    if (!PrefstoreLayer::readFile(d->m_filePath, &content, &error))
        return d->fail(error);
    PrefstoreLayer merged;
    merged.parse(content, d->m_filePath);
    const QHash<int, QString> resolved = d->resolveNameSets(merged);
    // Changes that change nothing (reverts of keys the file lacks, values it
    // already holds) leave the file alone: no rewrite, no empty file.
    const QVector<PrefstoreChange> changes = d->effectiveChanges(merged, resolved);
    if (!changes.isEmpty()) {
        QString warning;
        const bool replaced
            = prefstoreReplaceFile(d->m_filePath, prefstoreRewrite(content, changes), &error, &warning);
        if (!warning.isEmpty())
            qCWarning(PREFSTORE_LOG, "%s", qUtf8Printable(warning));
        if (!replaced)
            return d->fail(error);
    }
    d->applyPending(&merged, resolved);
    d->m_user = std::move(merged);
    d->m_stackValid = false;
    d->m_pending.clear();
    d->m_pendingIndex.clear();
    d->m_groupReverts.clear();
    d->m_nameSetEdits.clear();
    return true;
}

bool Prefstore::hasPendingChanges() const
{
    return !d->m_pending.isEmpty();
}

QString Prefstore::lockPath() const
{
    return d->m_filePath.isEmpty() ? QString() : d->m_filePath + QStringLiteral(".lock");
}

QString Prefstore::filePath() const
{
    return d->m_filePath;
}

QString Prefstore::errorString() const
{
    return d->m_error;
}

QString Prefstore::entry(const QString &group, const QString &key) const
{
    for (const PrefstorePrivate::LayerGroup &layer : d->groupStack(group)) {
        if (const PrefstoreLayer::Text *value = d->valueIn(*layer.layer, *layer.group, key))
            return layer.layer->text(*value);
    }
    return QString();
}

PrefstoreTextView Prefstore::entryView(const QString &group, const QString &key) const
{
    for (const PrefstorePrivate::LayerGroup &layer : d->groupStack(group)) {
        if (const PrefstoreLayer::Text *value = d->valueIn(*layer.layer, *layer.group, key))
            return layer.layer->view(*value);
    }
    return PrefstoreTextView();
}

bool Prefstore::holdsOnlyPrintableAscii(const QString &group) const
{
    const PrefstorePrivate::GroupStack &stack = d->groupStack(group);
    return std::all_of(stack.begin(), stack.end(),
        [](const PrefstorePrivate::LayerGroup &layer) { return layer.group->printableAscii; });
}

void Prefstore::putEntry(const QString &group, const QString &key, const QString &value)
{
    const QString stored = value.isNull() ? QStringLiteral("") : value;
    d->m_user.setValue(group, key, stored);
    d->forgetNameSetEdit(d->addPending(group, key, stored));
}

void Prefstore::putNameSetEntry(const QString &group, const QString &key, const QString &value,
    const QString &loaded, const PrefstoreNameSet &set, const QString &inheritedGroup)
{
    // Read as a plain write until the flush.
    putEntry(group, key, value);
    Q_ASSERT(set.names.size() <= 32);
    const quint32 before = nameBits(loaded, set);
    const quint32 after = nameBits(value, set);
    d->m_nameSetEdits.insert(
        d->latestChange(group, key), { after & ~before, before & ~after, set, inheritedGroup });
}

void Prefstore::revertEntry(const QString &group, const QString &key)
{
    d->m_user.remove(group, key);
    d->forgetNameSetEdit(d->addPending(group, key, QString()));
}

void Prefstore::revertGroup(const QString &group)
{
    // The kept stack stays valid: the user's group, emptied, stays where it
    // is and yields no value, as if it were gone.
    d->m_user.removeKeys(group);
    d->m_pending.append({ group, QString(), QString() });
    d->m_groupReverts.insert(PrefstorePlaceIndex::mix(qHash(group, PrefstorePlaceIndex::Seed)),
        int(d->m_pending.size()) - 1, [&](int at) { return d->m_pending.at(at).group == group; });
}

QStringList Prefstore::keys(const QString &group) const
{
    // A layer names each key of a group once: only the keys of later layers
    // are looked for among those listed, through the list itself while it
    // is short (a set per group would cost more than the reading).
    constexpr int LongestSearched = 32;
    QStringList names;
    QSet<QString> listed;
    bool first = true;
    for (const PrefstoreLayer *layer : d->listingOrder()) {
        const PrefstoreLayer::Group *data = layer->group(group);
        if (!data)
            continue;
        for (const PrefstoreLayer::Key &key : layer->keys(*data)) {
            if (!key.isPresent())
                continue;
            const QString &name = layer->name(key);
            if (!first) {
                if (listed.isEmpty() && names.size() > LongestSearched)
                    listed = QSet<QString>(names.constBegin(), names.constEnd());
                if (listed.isEmpty() ? names.contains(name) : listed.contains(name))
                    continue;
                if (!listed.isEmpty())
                    listed.insert(name);
            }
            names.append(name);
        }
        first = false;
    }
    return names;
}

QString PrefstoreBase::storedGroupName(const QString &group) const
{
    return group;
}

// Long-lived handles (one per listed event) then cost no name of their own.
QString Prefstore::storedGroupName(const QString &group) const
{
    const PrefstorePrivate::GroupStack &stack = d->groupStack(group);
    return stack.isEmpty() ? group : stack.first().group->name;
}

PrefstoreGroup::PrefstoreGroup(PrefstoreBase *store, const QString &group)
    : m_store(store)
    , m_group(store->storedGroupName(group))
{
    Q_ASSERT(m_store);
}

PrefstoreGroup::~PrefstoreGroup() = default;

QString PrefstoreGroup::name() const
{
    return m_group;
}

QString PrefstoreGroup::readEntry(const QString &key, const QString &defaultValue) const
{
    const QString value = m_store->entry(m_group, key);
    return value.isNull() ? defaultValue : value;
}

QString PrefstoreGroup::readEntry(const char *key, const char *defaultValue) const
{
    return readEntry(QString::fromUtf8(key), defaultValue ? QString::fromUtf8(defaultValue) : QString());
}

QStringList PrefstoreGroup::readEntry(const char *key, const QStringList &defaultValue) const
{
    const QString value = m_store->entry(m_group, QString::fromUtf8(key));
    return value.isNull() ? defaultValue : prefstoreSplitList(value);
}

QString PrefstoreGroup::readPathEntry(const QString &key, const QString &defaultValue) const
{
    return readEntry(key, defaultValue);
}

void PrefstoreGroup::writeEntry(
    const QString &key, const QString &value, PrefstoreBase::WriteConfigFlags flags)
{
    Q_UNUSED(flags)
    m_store->putEntry(m_group, key, value);
}

void PrefstoreGroup::writeEntry(
    const QString &key, const QStringList &value, PrefstoreBase::WriteConfigFlags flags)
{
    Q_UNUSED(flags)
    m_store->putEntry(m_group, key, prefstoreJoinList(value));
}

void PrefstoreGroup::writeNameSetEntry(const QString &key, const QString &value, const QString &loaded,
    const PrefstoreNameSet &set, const QString &inheritedGroup)
{
    m_store->putNameSetEntry(m_group, key, value, loaded, set, inheritedGroup);
}

QStringList PrefstoreGroup::keyList() const
{
    return m_store->keys(m_group);
}

void PrefstoreGroup::revertToDefault(const QString &key)
{
    m_store->revertEntry(m_group, key);
}

void PrefstoreGroup::revertToDefaults()
{
    m_store->revertGroup(m_group);
}

namespace {
// The one list that joining alone cannot tell from the empty list (both
// would be ""): a list holding one empty item. No join of other items
// yields it, since joining doubles every backslash.
const QLatin1String SingleEmptyItem("\\e");
} // namespace

QString prefstoreJoinList(const QStringList &items)
{
    if (items.size() == 1 && items.first().isEmpty())
        return SingleEmptyItem;
    QString joined;
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0)
            joined += QLatin1Char(',');
        for (const QChar c : items.at(i)) {
            if (c == QLatin1Char(',') || c == QLatin1Char('\\'))
                joined += QLatin1Char('\\');
            joined += c;
        }
    }
    return joined;
}

QStringList prefstoreSplitList(const QString &value)
{
    if (value.isEmpty())
        return QStringList();
    if (value == SingleEmptyItem)
        return QStringList(QString());
    QStringList items;
    QString item;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size()
            && (value.at(i + 1) == QLatin1Char(',') || value.at(i + 1) == QLatin1Char('\\'))) {
            item += value.at(++i);
        } else if (c == QLatin1Char(',')) {
            items.append(item);
            item.clear();
        } else {
            item += c;
        }
    }
    items.append(item);
    return items;
}
