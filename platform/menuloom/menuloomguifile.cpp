/*
 * Reads a description file in a single forward pass into plain item trees. MenuloomGuiFile::read()
 * checks the path and content, then hands the bytes to a GuiFileReader, whose methods descend one
 * element level each. They share one stream, so a method that handles an element's children has to
 * leave the stream at that element's end tag; otherwise the caller's loop would read the wrong
 * level. Syntax errors fail the whole read, while unknown elements are only skipped.
 */
#include "menuloomguifile.h"

#include "menuloom_debug.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

class GuiFileReader
{
public:
    GuiFileReader(const QString &path, const QByteArray &content)
        : m_path(path)
        , m_xml(content)
    {
    }

    bool read(MenuloomGuiFile *result)
    {
        if (m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("gui"))
                readGui(result);
            else
                m_xml.raiseError(QStringLiteral("the root element is <%1>, not <gui>").arg(m_xml.name().toString()));
        }
        // Reading on to the end catches anything broken after the root element.
        while (!m_xml.atEnd() && !m_xml.hasError())
            m_xml.readNext();
        // A wrong root element and malformed XML end up in the same error state, so one check
        // covers both. The loops deeper down need no checks of their own, as
        // readNextStartElement() returns false after an error.
        if (!m_xml.hasError())
            return true;
        qCWarning(MENULOOM_LOG).noquote()
            << QStringLiteral("Cannot read the GUI description file \"%1\", line %2, column %3: %4;"
                              " the window gets no menus or tool bars from it")
                   .arg(m_path)
                   .arg(m_xml.lineNumber())
                   .arg(m_xml.columnNumber())
                   .arg(m_xml.errorString());
        return false;
    }

private:
    void readGui(MenuloomGuiFile *result)
    {
        while (m_xml.readNextStartElement()) {
            // A second MenuBar element adds its menus to those of the first.
            if (m_xml.name() == QLatin1String("MenuBar")) {
                readMenuBar(result);
            } else if (m_xml.name() == QLatin1String("ToolBar")) {
                result->toolBars.push_back(readContainer(MenuloomGuiItem::ToolBar));
            } else {
                skipUnknown();
            }
        }
    }

    void readMenuBar(MenuloomGuiFile *result)
    {
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("Menu"))
                result->menus.push_back(readContainer(MenuloomGuiItem::Menu));
            else
                skipUnknown();
        }
    }

    // A <Menu> or <ToolBar>; only menus hold menus.
    MenuloomGuiItem readContainer(MenuloomGuiItem::Kind kind)
    {
        MenuloomGuiItem container = startItem(kind);
        while (m_xml.readNextStartElement()) {
            const auto element = m_xml.name();
            if (element == QLatin1String("text")) {
                // A later text element replaces an earlier one, and an element nested inside it
                // raises an error that fails the whole file.
                container.text = m_xml.readElementText();
            } else if (element == QLatin1String("Action")) {
                MenuloomGuiItem action = startItem(MenuloomGuiItem::Action);
                // Moves on to the action's end tag; without this the loop would take that tag for
                // the container's own and stop early.
                m_xml.skipCurrentElement();
                if (!action.name.isEmpty())
                    container.items.push_back(action);
            } else if (element == QLatin1String("Separator")) {
                container.items.push_back(startItem(MenuloomGuiItem::Separator));
                m_xml.skipCurrentElement();
            } else if (element == QLatin1String("Menu") && kind == MenuloomGuiItem::Menu) {
                container.items.push_back(readContainer(MenuloomGuiItem::Menu));
            } else {
                skipUnknown();
            }
        }
        return container;
    }

    MenuloomGuiItem startItem(MenuloomGuiItem::Kind kind)
    {
        MenuloomGuiItem item;
        item.kind = kind;
        item.line = m_xml.lineNumber();
        item.name = m_xml.attributes().value(QLatin1String("name")).toString();
        // Separators are shown without any name, so only the other kinds are warned about. The
        // line is kept for the later warning about actions missing from the collection.
        if (item.name.isEmpty() && kind != MenuloomGuiItem::Separator)
            qCWarning(MENULOOM_LOG).noquote()
                << QStringLiteral("%1:%2: <%3> without a name is left out")
                       .arg(m_path)
                       .arg(item.line)
                       .arg(m_xml.name().toString());
        return item;
    }

    // Unknown elements are left out but named, so that a misspelt one is
    // not lost without a word.
    void skipUnknown()
    {
        qCWarning(MENULOOM_LOG).noquote()
            << QStringLiteral("%1:%2: unknown element <%3> is left out")
                   .arg(m_path)
                   .arg(m_xml.lineNumber())
                   .arg(m_xml.name().toString());
        m_xml.skipCurrentElement();
    }

    const QString m_path;
    QXmlStreamReader m_xml;
};

void warnUnusable(const QString &path, const QString &reason)
{
    qCWarning(MENULOOM_LOG).noquote()
        << QStringLiteral("Cannot use the GUI description file \"%1\": %2; the window gets no menus or tool bars from it")
               .arg(path, reason);
}

} // namespace

// The result is emptied first and filled only after a complete parse, so a file broken halfway
// gives no menus at all, not the half already read.
bool MenuloomGuiFile::read(const QString &path, MenuloomGuiFile *result)
{
    *result = MenuloomGuiFile();
    if (path.isEmpty()) {
        qCWarning(MENULOOM_LOG) << "No GUI description file was found; the window has no menus or tool bars";
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        warnUnusable(path, file.errorString());
        return false;
    }
    const QByteArray content = file.readAll();
    // A file of nothing but white space counts as empty and gets this plainer message instead of
    // an XML error.
    if (content.trimmed().isEmpty()) {
        warnUnusable(path, QStringLiteral("the file is empty"));
        return false;
    }
    MenuloomGuiFile parsed;
    if (!GuiFileReader(path, content).read(&parsed))
        return false;
    *result = std::move(parsed);
    return true;
}
