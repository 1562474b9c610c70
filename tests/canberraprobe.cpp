/*
 * Stands between the code under test and libcanberra and records the calls in the living probe.
 * The linker's --wrap option sends calls of a wrapped function to its __wrap_ version, while
 * __real_ reaches the library. Properties set on a list gather in pending under the list's address
 * until a play request takes them over. The shared pointer and flag have no lock.
 */
#include "canberraprobe.h"

#include <canberra.h>

#include <QThread>

#include <algorithm>
#include <cstdarg>

namespace {

// The wrappers are plain C functions, so the probe they report to can only
// be found through one pointer: the probe a test has alive at the moment.
CanberraProbe *s_current = nullptr;
// Outlives the single probes and is set without one too, since it describes the process.
bool s_contextMade = false;

// Removes the entry as well as returning it, so that a later list at the same address does not
// inherit old properties. A list without recorded properties gives an empty result.
CanberraProbe::Properties takePending(CanberraProbe *probe, const void *list)
{
    for (int i = 0; i < probe->pending.size(); ++i) {
        if (probe->pending.at(i).first == list)
            return probe->pending.takeAt(i).second;
    }
    return {};
}

} // namespace

CanberraProbe::CanberraProbe()
{
    Q_ASSERT(!s_current);
    s_current = this;
}

CanberraProbe::~CanberraProbe()
{
    s_current = nullptr;
}

CanberraProbe *CanberraProbe::current()
{
    return s_current;
}

bool CanberraProbe::contextMadeBefore()
{
    return s_contextMade;
}

extern "C" {

int __real_ca_context_create(ca_context **c);
int __real_ca_proplist_sets(ca_proplist *p, const char *key, const char *value);
int __real_ca_context_play_full(ca_context *c, uint32_t id, ca_proplist *p, ca_finish_callback_t cb,
                                void *userdata);
int __real_ca_context_destroy(ca_context *c);

int __wrap_ca_context_create(ca_context **c)
{
    CanberraProbe *probe = s_current;
    if (probe) {
        // Counts forced and real failures too, whereas created receives only contexts that the
        // library really made.
        ++probe->createAttempts;
        if (probe->createFailure)
            return probe->createFailure;
    }
    const int result = __real_ca_context_create(c);
    if (result == CA_SUCCESS)
        s_contextMade = true;
    if (probe && result == CA_SUCCESS)
        probe->created.append(*c);
    return result;
}

int __wrap_ca_context_change_props(ca_context *c, ...)
{
    CanberraProbe::Properties properties;
    va_list args;
    va_start(args, c);
    // The arguments are key and value pairs ended by a null key; the value is read only after a
    // key was found, so nothing is read past the end.
    while (const char *key = va_arg(args, const char *)) {
        const char *value = va_arg(args, const char *);
        properties.append({QByteArray(key), QByteArray(value)});
    }
    va_end(args);

    CanberraProbe *probe = s_current;
    if (probe) {
        // Recorded before the forced failure, so a test sees what was asked even when the call is
        // made to fail.
        probe->changedProperties.append({c, properties});
        if (probe->changePropsFailure)
            return probe->changePropsFailure;
    }
    // What the variadic call does inside libcanberra: the same pairs as a list.
    ca_proplist *list = nullptr;
    int result = ca_proplist_create(&list);
    for (const auto &property : qAsConst(properties)) {
        // Goes to the real function directly: the wrapper would enter this temporary list in
        // pending. After a first error the remaining pairs are skipped and that error is returned.
        if (result == CA_SUCCESS)
            result = __real_ca_proplist_sets(list, property.first.constData(), property.second.constData());
    }
    if (result == CA_SUCCESS)
        result = ca_context_change_props_full(c, list);
    if (list)
        ca_proplist_destroy(list);
    return result;
}

int __wrap_ca_proplist_sets(ca_proplist *p, const char *key, const char *value)
{
    if (CanberraProbe *probe = s_current) {
        auto it = std::find_if(probe->pending.begin(), probe->pending.end(),
                               [p](const auto &entry) { return entry.first == p; });
        if (it == probe->pending.end())
            it = probe->pending.insert(probe->pending.end(), {p, {}});
        it->second.append({QByteArray(key), QByteArray(value)});
    }
    return __real_ca_proplist_sets(p, key, value);
}

int __wrap_ca_context_play_full(ca_context *c, uint32_t id, ca_proplist *p, ca_finish_callback_t cb, void *userdata)
{
    // Played first, as the record includes the result; a failed request is recorded too and also
    // uses up its pending properties.
    const int result = __real_ca_context_play_full(c, id, p, cb, userdata);
    if (CanberraProbe *probe = s_current)
        probe->plays.append({ c, id, takePending(probe, p), cb != nullptr, userdata != nullptr, result,
            QThread::currentThread() });
    return result;
}

int __wrap_ca_context_destroy(ca_context *c)
{
    // The pointer is noted only as an identity to compare with created; after the next call it
    // must not be used.
    if (CanberraProbe *probe = s_current)
        probe->destroyed.append(c);
    return __real_ca_context_destroy(c);
}

} // extern "C"
