#include "prefstore.h"

#include "prefstorelayer.h"

#include <lingod.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QSaveFile>
#include <QSet>

namespace {

// Long enough to outwait another writer's flush, short enough that a
// stuck lock does not freeze the GUI thread for long.
constexpr int LockTimeoutMs = 2000;

// The locales a translated variant may carry, best first, for the user's
// languages: lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang.
QHash<QString, int> localeRanks()
{
    QHash<QString, int> ranks;
    auto add = [&ranks](const QString &locale) {
        if (!locale.isEmpty() && !ranks.contains(locale))
            ranks.insert(locale, ranks.size());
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
    return ranks;
}

} // namespace

class PrefstorePrivate
{
public:
    // A write (value not null) or a revert (value null) not yet flushed.
    struct Pending {
        QString group;
        QString key;
        QString value;
    };

    // The layer's best value for the user's languages, or null.
    QString valueIn(const PrefstoreLayer &layer, const QString &group, const QString &key) const;
    // The layers in the order their groups and keys are listed.
    QVector<const PrefstoreLayer *> listingOrder() const;
    void addPending(const QString &group, const QString &key, const QString &value);
    void applyPending(PrefstoreLayer *layer) const;

    QString m_filePath;
    PrefstoreLayer m_user;
    // Beneath the user's file, best first: the system-wide files of the
    // same name, then the added sources.
    QVector<PrefstoreLayer> m_lower;
    int m_cascadeCount = 0;
    QHash<QString, int> m_localeRanks;
    QVector<Pending> m_pending;
    QHash<QPair<QString, QString>, int> m_pendingIndex;
};

QString PrefstorePrivate::valueIn(const PrefstoreLayer &layer, const QString &group, const QString &key) const
{
    const PrefstoreLayer::Group *data = layer.group(group);
    if (!data)
        return QString();
    const auto it = data->keys.constFind(key);
    if (it == data->keys.constEnd())
        return QString();
    if (!m_localeRanks.isEmpty()) {
        int bestRank = m_localeRanks.size();
        const QString *best = nullptr;
        for (const auto &variant : it->variants) {
            const int rank = m_localeRanks.value(variant.first, bestRank);
            if (rank < bestRank) {
                bestRank = rank;
                best = &variant.second;
            }
        }
        if (best)
            return *best;
    }
    return it->value;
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

void PrefstorePrivate::addPending(const QString &group, const QString &key, const QString &value)
{
    const QPair<QString, QString> id(group, key);
    const auto it = m_pendingIndex.constFind(id);
    if (it != m_pendingIndex.constEnd()) {
        m_pending[*it].value = value;
        return;
    }
    m_pendingIndex.insert(id, m_pending.size());
    m_pending.append({group, key, value});
}

void PrefstorePrivate::applyPending(PrefstoreLayer *layer) const
{
    for (const Pending &change : m_pending) {
        if (change.value.isNull())
            layer->remove(change.group, change.key);
        else
            layer->setValue(change.group, change.key, change.value);
    }
}

PrefstoreBase::~PrefstoreBase() = default;

Prefstore::Prefstore(const QString &file, OpenFlags mode, QStandardPaths::StandardLocation location)
    : d(new PrefstorePrivate)
{
    const QString userFolder = QStandardPaths::writableLocation(location);
    d->m_filePath = userFolder + QLatin1Char('/') + file;
    d->m_localeRanks = localeRanks();
    d->m_user.read(d->m_filePath);
    if (mode & CascadeConfig) {
        const QStringList folders = QStandardPaths::standardLocations(location);
        for (const QString &folder : folders) {
            if (folder == userFolder)
                continue;
            const QString path = folder + QLatin1Char('/') + file;
            if (!QFileInfo::exists(path))
                continue;
            d->m_lower.append(PrefstoreLayer());
            d->m_lower.last().read(path);
            ++d->m_cascadeCount;
        }
    }
}

// Unflushed changes are dropped on purpose: a cancelled edit must leave the
// user's file as it was.
Prefstore::~Prefstore() = default;

void Prefstore::addConfigSources(const QStringList &files)
{
    for (const QString &path : files) {
        d->m_lower.append(PrefstoreLayer());
        d->m_lower.last().read(path);
    }
}

QStringList Prefstore::groupNames() const
{
    QStringList names;
    QSet<QString> seen;
    for (const PrefstoreLayer *layer : d->listingOrder()) {
        for (const QString &name : layer->groupNames()) {
            if (!seen.contains(name)) {
                seen.insert(name);
                names.append(name);
            }
        }
    }
    return names;
}

bool Prefstore::flush()
{
    if (d->m_pending.isEmpty())
        return true;
    const QString folder = QFileInfo(d->m_filePath).absolutePath();
    if (!QDir().mkpath(folder)) {
        qCWarning(PREFSTORE_LOG, "cannot write %s: cannot create the folder %s",
                  qUtf8Printable(d->m_filePath), qUtf8Printable(folder));
        return false;
    }
    QLockFile lock(d->m_filePath + QStringLiteral(".lock"));
    if (!lock.tryLock(LockTimeoutMs)) {
        qCWarning(PREFSTORE_LOG, "cannot write %s: its lock file %s.lock is held or cannot be made",
                  qUtf8Printable(d->m_filePath), qUtf8Printable(d->m_filePath));
        return false;
    }
    // Always re-read: another writer may have replaced the file within the
    // same second and at the same size.
    PrefstoreLayer merged;
    if (!merged.read(d->m_filePath))
        return false;
    const QByteArray before = merged.serialize();
    d->applyPending(&merged);
    const QByteArray content = merged.serialize();
    // Changes that change nothing (reverts of keys the file lacks, values it
    // already holds) leave the file alone: no rewrite, no empty file.
    if (content == before) {
        d->m_user = merged;
        d->m_pending.clear();
        d->m_pendingIndex.clear();
        return true;
    }
    QSaveFile out(d->m_filePath);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit()) {
        qCWarning(PREFSTORE_LOG, "cannot write %s: %s", qUtf8Printable(d->m_filePath),
                  qUtf8Printable(out.errorString()));
        return false;
    }
    d->m_user = merged;
    d->m_pending.clear();
    d->m_pendingIndex.clear();
    return true;
}

QString Prefstore::filePath() const
{
    return d->m_filePath;
}

QString Prefstore::entry(const QString &group, const QString &key) const
{
    const QString own = d->valueIn(d->m_user, group, key);
    if (!own.isNull())
        return own;
    for (const PrefstoreLayer &layer : d->m_lower) {
        const QString value = d->valueIn(layer, group, key);
        if (!value.isNull())
            return value;
    }
    return QString();
}

void Prefstore::putEntry(const QString &group, const QString &key, const QString &value)
{
    const QString stored = value.isNull() ? QStringLiteral("") : value;
    d->m_user.setValue(group, key, stored);
    d->addPending(group, key, stored);
}

void Prefstore::revertEntry(const QString &group, const QString &key)
{
    d->m_user.remove(group, key);
    d->addPending(group, key, QString());
}

QStringList Prefstore::keys(const QString &group) const
{
    QStringList names;
    QSet<QString> seen;
    for (const PrefstoreLayer *layer : d->listingOrder()) {
        const PrefstoreLayer::Group *data = layer->group(group);
        if (!data)
            continue;
        for (const QString &key : data->keyOrder) {
            if (!seen.contains(key) && data->keys.constFind(key)->isPresent()) {
                seen.insert(key);
                names.append(key);
            }
        }
    }
    return names;
}

PrefstoreGroup::PrefstoreGroup(PrefstoreBase *store, const QString &group)
    : m_store(store)
    , m_group(group)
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

void PrefstoreGroup::writeEntry(const QString &key, const QString &value, PrefstoreBase::WriteConfigFlags flags)
{
    Q_UNUSED(flags)
    m_store->putEntry(m_group, key, value);
}

void PrefstoreGroup::writeEntry(const QString &key, const QStringList &value,
                                PrefstoreBase::WriteConfigFlags flags)
{
    Q_UNUSED(flags)
    m_store->putEntry(m_group, key, prefstoreJoinList(value));
}

QStringList PrefstoreGroup::keyList() const
{
    return m_store->keys(m_group);
}

void PrefstoreGroup::revertToDefault(const QString &key)
{
    m_store->revertEntry(m_group, key);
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
