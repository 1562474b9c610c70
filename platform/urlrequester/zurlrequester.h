#pragma once

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QFileDialog;
class QLineEdit;
class QToolButton;

// A line edit for a file location, with a button that opens a file chooser.
//
// A local file shows as its path, any other location as its URL string. Back
// from text to location, text with a scheme is that URL, and any other text
// is a local path taken as typed: it is not resolved against the current
// folder, so bare names like "notify-send" stay bare. Only a leading "~/"
// (or "~" alone) stands for the home folder.
class ZUrlRequester : public QWidget
{
    Q_OBJECT

public:
    explicit ZUrlRequester(QWidget *parent = nullptr);
    ~ZUrlRequester() override;

    QString text() const;
    // Shows the text as given, for values that are no URL.
    void setText(const QString &text);
    QUrl url() const;
    void setUrl(const QUrl &url);

    QUrl startDir() const;
    // The folder in which the file chooser opens.
    void setStartDir(const QUrl &dir);

    QStringList mimeTypeFilters() const;
    // Limits the file chooser to files of these MIME types.
    void setMimeTypeFilters(const QStringList &filters);

    QLineEdit *lineEdit() const;
    QToolButton *button() const;

Q_SIGNALS:
    void textChanged(const QString &text);

protected:
    bool event(QEvent *event) override;

private Q_SLOTS:
    void slotOpenFileDialog();
    void slotFileDialogAccepted();

private:
    void nameButton();

    QLineEdit *m_edit;
    QToolButton *m_button;
    QUrl m_startDir;
    QStringList m_mimeTypeFilters;
    QPointer<QFileDialog> m_dialog;
};
