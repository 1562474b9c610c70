/*
 * Asks the X server whether the active window is in the full-screen state, under one time limit
 * for the whole question. tidingActiveWindowIsFullScreen takes the shared connection, looks up
 * three atoms, reads the active window from the root window and then searches that window's state
 * for the full-screen atom. Each request waits in awaitReply, and one without an answer makes the
 * result false. What lasts between calls is Display, which a detached thread fills in under its
 * mutex.
 */
#include "tidingfullscreen.h"

#include <QDeadlineTimer>

#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <thread>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <cstring>

namespace {

// The process's one connection, made on a thread of its own since a display
// that does not answer would hold up its setup without a limit. It is never
// closed: the thread may still be waiting for the display at the exit.
struct Display {
    std::mutex mutex;
    std::condition_variable connected;
    bool started = false;
    bool done = false;
    xcb_connection_t *connection = nullptr;
};

Display *display()
{
    // Never deleted, so the detached thread can still use the mutex while static objects are being
    // destroyed at the exit.
    static Display *const s_display = new Display;
    return s_display;
}

// Null while the connection is still being made, and for good once it has failed, as the attempt
// is made only once. A caller that runs out of time leaves the thread at work, so a later call can
// find the connection ready.
xcb_connection_t *connection(const QDeadlineTimer &deadline)
{
    Display *shared = display();
    std::unique_lock<std::mutex> lock(shared->mutex);
    if (!shared->started) {
        shared->started = true;
        std::thread([shared] {
            xcb_connection_t *made = xcb_connect(nullptr, nullptr);
            if (xcb_connection_has_error(made)) {
                xcb_disconnect(made);
                made = nullptr;
            }
            const std::lock_guard<std::mutex> guard(shared->mutex);
            shared->connection = made;
            shared->done = true;
            shared->connected.notify_all();
        }).detach();
    }
    // Waiting releases the mutex, which the thread needs to store its result. If done is already
    // set, this returns at once.
    shared->connected.wait_for(lock, std::chrono::milliseconds(deadline.remainingTime()),
        [shared] { return shared->done; });
    return shared->connection;
}

// The reply, or null when the display has not answered by the deadline.
template<typename Reply, typename Cookie>
Reply *awaitReply(xcb_connection_t *connection, Cookie cookie, const QDeadlineTimer &deadline)
{
    xcb_flush(connection);
    for (;;) {
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        // True for an error as well as for a reply. An error leaves reply null, so callers see the
        // same as after a timeout.
        if (xcb_poll_for_reply(connection, cookie.sequence, &reply, &error)) {
            std::free(error);
            return static_cast<Reply *>(reply);
        }
        const qint64 remaining = deadline.remainingTime();
        pollfd readable = { xcb_get_file_descriptor(connection), POLLIN, 0 };
        if (remaining <= 0 || xcb_connection_has_error(connection)
            || ::poll(&readable, 1, int(remaining)) < 0) {
            // Has xcb drop the answer if it still comes; it would otherwise stay queued, since
            // nobody asks for this sequence again.
            xcb_discard_reply(connection, cookie.sequence);
            return nullptr;
        }
        // Reads what has come, into the queues that the poll above looks at.
        std::free(xcb_poll_for_event(connection));
    }
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name, const QDeadlineTimer &deadline)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t *reply
        = awaitReply<xcb_intern_atom_reply_t>(connection, cookie, deadline);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

xcb_get_property_reply_t *property(
    xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
    const QDeadlineTimer &deadline)
{
    // The length counts 32-bit units, so at most 64 atoms (256 bytes) are fetched. The caller
    // frees the reply.
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, name, type, 0, 64);
    return awaitReply<xcb_get_property_reply_t>(connection, cookie, deadline);
}

} // namespace

bool tidingActiveWindowIsFullScreen()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    // Shared by all six waits: if the connection takes 100 ms, the three atoms and two properties
    // have 150 ms left between them.
    const QDeadlineTimer deadline(TidingFullScreenLimitMs);
    xcb_connection_t *x = connection(deadline);
    if (!x)
        return false;
    const xcb_atom_t active = atom(x, "_NET_ACTIVE_WINDOW", deadline);
    const xcb_atom_t state = atom(x, "_NET_WM_STATE", deadline);
    const xcb_atom_t fullScreen = atom(x, "_NET_WM_STATE_FULLSCREEN", deadline);
    if (active == XCB_ATOM_NONE || state == XCB_ATOM_NONE || fullScreen == XCB_ATOM_NONE)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    xcb_get_property_reply_t *activeReply = property(x, root, active, XCB_ATOM_WINDOW, deadline);
    xcb_window_t window = XCB_WINDOW_NONE;
    // A property that is missing or of another type comes back without a value, so the length is
    // checked before the read.
    if (activeReply && activeReply->format == 32 && xcb_get_property_value_length(activeReply) >= 4)
        window = *static_cast<xcb_window_t *>(xcb_get_property_value(activeReply));
    std::free(activeReply);
    if (window == XCB_WINDOW_NONE)
        return false;
    // The window may have closed since its id was read. The server then answers with an error,
    // which ends here as a null reply.
    xcb_get_property_reply_t *stateReply = property(x, window, state, XCB_ATOM_ATOM, deadline);
    bool found = false;
    if (stateReply && stateReply->format == 32) {
        const auto *atoms = static_cast<xcb_atom_t *>(xcb_get_property_value(stateReply));
        const int count = xcb_get_property_value_length(stateReply) / 4;
        for (int i = 0; i < count && !found; ++i)
            found = atoms[i] == fullScreen;
    }
    std::free(stateReply);
    return found;
}
