/*
 * Builds one form per test around a temporary folder and calls its idle handler directly. The
 * message sink brackets the form's life, set before construction and cleared after destruction, so
 * whatever is reported in between lands in the fixture's lists.
 */
#include "support/FormFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace quillet;

void FormFixture::SetUp() {
    ASSERT_TRUE(tmp.isValid());
    SetMessageSink({[this](QWidget*, const ShownMessage& m) { messages << m; },
                    [this](const QString& e) { errors << e; }});
    form = std::make_unique<TQuilletMainForm>();
    // A program folder of the test's own: tests run side by side, and the work
    // folder and the converter's output live there. It holds the help file and
    // no converter.
    const QString built = form->Folda;
    // The trailing slash matters: file names are appended straight onto Folda, giving
    // "program/ReadMe.txt".
    form->Folda = Tmp(QStringLiteral("program/"));
    QDir().mkpath(form->Folda);
    QFile::copy(built + QStringLiteral("ReadMe.txt"), form->Folda + QStringLiteral("ReadMe.txt"));
    form->show();
}

void FormFixture::TearDown() {
    form.reset();
    // The sink's lambdas capture this fixture, so they must go before it does.
    SetMessageSink({});
}

QString FormFixture::Tmp(const QString& relative) const {
    return relative.isEmpty() ? tmp.path() : tmp.path() + u'/' + relative;
}

QString FormFixture::MakeFile(const QString& relative, const QByteArray& content) {
    const QString path = Tmp(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed open marks the test as failed without stopping it; the path is still returned.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
}

void FormFixture::StartWith(const QString& argument) {
    form->FirstArgument = argument;
    form->ApplicationEvents1Idle();
}

::testing::AssertionResult ShowsQuarterCard(const TQuilletMainForm& form, int slot,
                                            const QString& fileName) {
    // isHidden() is about the panel itself, whether or not its parents are shown.
    if (form.APanelForDir[slot]->isHidden())
        return ::testing::AssertionFailure() << "card of slot " << slot << " is hidden";
    const QString text = form.ALblForDir[slot]->Caption();
    if (!text.startsWith(fileName + QStringLiteral("\r\n\r\n種類: ")))
        return ::testing::AssertionFailure() << "card text is " << text.toStdString();
    return ::testing::AssertionSuccess();
}
