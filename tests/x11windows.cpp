/*
 * Asks an X server which top-level windows it has and what they are called, and whether a window
 * manager is at work. windowTitles() walks the root window's children over the caller's
 * connection, with atom() and isShown() as its helpers. windowManagerReady() takes no connection
 * and runs xprop, which finds the display through the environment.
 */
#include "x11windows.h"

#include <QByteArray>
#include <QProcess>

#include <cstdlib>

namespace {

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    // xcb hands over replies that the caller must release with free(); a null one means the
    // request failed.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, qstrlen(name), name), nullptr),
        &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool isShown(xcb_connection_t *connection, xcb_window_t window)
{
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
        &free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

} // namespace

QStringList windowTitles(xcb_connection_t *connection, TopLevelWindows which)
{
    const xcb_atom_t netWmName = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8String = atom(connection, "UTF8_STRING");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &free);
    QStringList titles;
    if (!tree)
        return titles;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (which == TopLevelWindows::Shown && !isShown(connection, children[i]))
            continue;
        // The length is counted in 32-bit units, so at most 4096 bytes of a title are read. A
        // window without the property, or with one of another type, adds no title.
        std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> name(
            xcb_get_property_reply(connection,
                xcb_get_property(connection, 0, children[i], netWmName, utf8String, 0, 1024), nullptr),
            &free);
        if (name && xcb_get_property_value_length(name.get()) > 0)
            titles.append(QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(name.get())),
                xcb_get_property_value_length(name.get())));
    }
    return titles;
}

bool windowManagerReady()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
    xprop.waitForFinished();
    // Without the property xprop prints other text after the name, and if it cannot run the output
    // is empty; both give false.
    return xprop.readAllStandardOutput().startsWith("_NET_CLIENT_LIST(WINDOW)");
}
