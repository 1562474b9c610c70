#include "zurlrequester.h"

#include <lingod.h>

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QToolButton>

namespace {

QString textForUrl(const QUrl &url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    // A reference with neither scheme nor host names a local path: show it
    // decoded, so that a lone '%' reads back as itself and not as "%25".
    if (url.scheme().isEmpty() && url.authority().isEmpty()) {
        QString text = url.path(QUrl::FullyDecoded);
        if (url.hasQuery())
            text += QLatin1Char('?') + url.query(QUrl::FullyDecoded);
        if (url.hasFragment())
            text += QLatin1Char('#') + url.fragment(QUrl::FullyDecoded);
        return text;
    }
    return url.toString();
}

QUrl urlForText(const QString &text)
{
    if (text.isEmpty())
        return QUrl();
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.scheme().isEmpty())
        return url;
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        return QUrl::fromLocalFile(QDir::homePath() + text.mid(1));
    // Taken as typed: a bare name such as "notify-send" must stay bare.
    return QUrl::fromLocalFile(text);
}

} // namespace

ZUrlRequester::ZUrlRequester(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_button(new QToolButton(this))
{
    m_edit->setObjectName(QStringLiteral("urlrequester_edit"));
    m_button->setObjectName(QStringLiteral("urlrequester_button"));
    m_button->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    // Shown only where the icon theme has no icon for the button; screen
    // readers announce its name instead.
    m_button->setText(QStringLiteral("\u2026"));
    nameButton();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    setFocusProxy(m_edit);

    connect(m_edit, SIGNAL(textChanged(QString)), this, SIGNAL(textChanged(QString)));
    connect(m_button, SIGNAL(clicked()), this, SLOT(slotOpenFileDialog()));
}

ZUrlRequester::~ZUrlRequester() = default;

QString ZUrlRequester::text() const
{
    return m_edit->text();
}

bool ZUrlRequester::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTipChange)
        nameButton();
    return QWidget::event(event);
}

// The button says what it chooses: the requester's own tool tip where it has
// one, else a generic text.
void ZUrlRequester::nameButton()
{
    const QString name = toolTip().isEmpty() ? lingod("brellconfig5", "Choose a file").toString() : toolTip();
    m_button->setToolTip(name);
    m_button->setAccessibleName(name);
}

void ZUrlRequester::setText(const QString &text)
{
    m_edit->setText(text);
}

QUrl ZUrlRequester::url() const
{
    return urlForText(m_edit->text());
}

void ZUrlRequester::setUrl(const QUrl &url)
{
    m_edit->setText(textForUrl(url));
}

QUrl ZUrlRequester::startDir() const
{
    return m_startDir;
}

void ZUrlRequester::setStartDir(const QUrl &dir)
{
    m_startDir = dir;
}

QStringList ZUrlRequester::mimeTypeFilters() const
{
    return m_mimeTypeFilters;
}

void ZUrlRequester::setMimeTypeFilters(const QStringList &filters)
{
    m_mimeTypeFilters = filters;
}

QLineEdit *ZUrlRequester::lineEdit() const
{
    return m_edit;
}

QToolButton *ZUrlRequester::button() const
{
    return m_button;
}

void ZUrlRequester::slotOpenFileDialog()
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    m_dialog = new QFileDialog(this);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!m_startDir.isEmpty())
        m_dialog->setDirectoryUrl(m_startDir);
    if (!m_mimeTypeFilters.isEmpty())
        m_dialog->setMimeTypeFilters(m_mimeTypeFilters);
    connect(m_dialog, SIGNAL(accepted()), this, SLOT(slotFileDialogAccepted()));
    m_dialog->open();
}

void ZUrlRequester::slotFileDialogAccepted()
{
    const QList<QUrl> urls = m_dialog->selectedUrls();
    if (!urls.isEmpty())
        setUrl(urls.first());
}
