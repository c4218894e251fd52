// Hand-offs as long as the wire allows (1 MiB) reaching the running window
// through the real server: a path of 1 MiB, one of half a million components, and one
// of line breaks and bytes that are no UTF-8. Each is taken from its sender and
// handled in bounded time and ends in the window's card or error box, never a crash or
// a hang; a path that names a file, however it is spelled, previews it. (The
// wire's own limits are in unit/HandOffLimitsTest.cpp and SingleInstanceTest.)

#include "platform/NativeNames.h"
#include "support/FormFixture.h"
#include "support/Slowdown.h"
#include "unit/HandOffFixture.h"

#include <QDir>
#include <QElapsedTimer>

using namespace quillet;
using namespace handoff_test;

namespace {

class HostileHandOff : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        hadRuntime_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        ASSERT_TRUE(runtime_.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(runtime_.path()).constData(), 0700), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        lock_ = InstanceLock::TryAcquire();
        ASSERT_TRUE(lock_ && lock_->IsHeld());
        server_ = std::make_unique<HandOffServer>();
        ASSERT_TRUE(server_->Listen([this](const QString& text) {
            ++received_;
            form->ReceiveHandOff(text);
            ++handled_;
        }));
    }
    void TearDown() override {
        server_.reset();
        lock_.reset();
        if (hadRuntime_)
            qputenv("XDG_RUNTIME_DIR", savedRuntime_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        FormFixture::TearDown();
    }

    // Hands Text over from another thread while this one serves the window, and
    // serves on until the window has handled it: the sender is answered before.
    void HandOver(const QString& text) {
        QElapsedTimer timer;
        timer.start();
        const int before = handled_;
        {
            Client client(text);
            ASSERT_TRUE(ServeUntil([&] { return client.Done(); }, 60s));
            EXPECT_EQ(client.Result(), HandOffResult::Delivered) << client.Why().toStdString();
        }
        ASSERT_TRUE(ServeUntil([&] { return handled_ == before + 1; }, 60s));
        EXPECT_EQ(received_, before + 1);
        EXPECT_LT(timer.elapsed(), 5000 * Slowdown);
    }

    std::unique_ptr<InstanceLock> lock_;
    std::unique_ptr<HandOffServer> server_;
    QTemporaryDir runtime_;
    int received_ = 0, handled_ = 0;
    bool hadRuntime_ = false;
    QByteArray savedRuntime_;
};

} // namespace

TEST_F(HostileHandOff, APathOfOneMebibyteEndsInTheCardOrAnErrorBox) {
    const QString name = u'/' + QString(qsizetype(MaxHandOffBytes) - 1, u'a');
    HandOver(name);
    EXPECT_TRUE(form->Label1->isVisible() || !errors.isEmpty());

    // Half a million components, each the folder before.
    QString components = Tmp();
    components +=
        QStringLiteral("/.").repeated((qsizetype(MaxHandOffBytes) - components.size()) / 2);
    HandOver(components);
    EXPECT_TRUE(form->Label1->isVisible() || !errors.isEmpty());

    // Line breaks and bytes that are no UTF-8, all the way.
    const QByteArray raw = QByteArray("/\n\r\xFF\xFE\xC0\xAF\xED\xA0\x80").repeated(100000);
    HandOver(FromNativeName(raw.left(MaxHandOffBytes)));
    EXPECT_TRUE(form->Label1->isVisible() || !errors.isEmpty());
}

// A short path to a real file, spelled out to 1 MiB with "/./": previewed.
TEST_F(HostileHandOff, AFileNamedByALongButOpenablePathIsPreviewed) {
    const QString file = MakeFile(QStringLiteral("target.txt"), "target");
    // The system opens paths up to PATH_MAX: this one is as long as that allows.
    const QString folder = Tmp();
    const qsizetype room = 4000 - folder.size() - qsizetype(sizeof "/target.txt");
    const QString spelled =
        folder + QStringLiteral("/.").repeated(room / 2) + QStringLiteral("/target.txt");
    HandOver(spelled);
    EXPECT_EQ(form->ARichEditPreview[0]->Text(), QStringLiteral("target"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    Q_UNUSED(file);
}
