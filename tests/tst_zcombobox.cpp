/*
 * Checks which ZComboBox constructors give an editable box, and that typing changes the text but
 * not the entries.
 */
#include <zcombobox.h>

#include <QtTest>

#include <QLineEdit>

class TestZComboBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editable_data();
    void editable();
    void typedText();
};

void TestZComboBox::editable_data()
{
    QTest::addColumn<int>("constructor");
    QTest::addColumn<bool>("editable");

    QTest::newRow("parent only") << 0 << true;
    QTest::newRow("read-write") << 1 << true;
    QTest::newRow("read-only") << 2 << false;
}

void TestZComboBox::editable()
{
    QFETCH(int, constructor);
    QFETCH(bool, editable);

    QWidget parent;
    // Row value 0 picks the constructor without a flag; 1 and 2 pass constructor == 1, which is
    // true and then false. The box is a child of parent, which deletes it.
    ZComboBox *box = constructor == 0 ? new ZComboBox(&parent) : new ZComboBox(constructor == 1, &parent);
    QCOMPARE(box->parentWidget(), &parent);
    QCOMPARE(box->isEditable(), editable);
    QCOMPARE(box->lineEdit() != nullptr, editable);
    QCOMPARE(box->count(), 0);
    QCOMPARE(box->currentText(), QString());
}

void TestZComboBox::typedText()
{
    ZComboBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // The keys go to the box, not to its line edit, so the box has to pass them on.
    QTest::keyClicks(&box, QStringLiteral("friends"));
    QCOMPARE(box.currentText(), QStringLiteral("friends"));
    // Typing alone offers the text without making it an entry.
    QCOMPARE(box.count(), 0);
}

QTEST_MAIN(TestZComboBox)
#include "tst_zcombobox.moc"
