// Time from the picture preview's start to the first paint, and the process's
// peak memory. One case per process:
//   quillet_bench_picture CASE [RUNS]   CASE: jpeg24mp png50mb gif500 quarters12mp

#include "BenchSupport.h"

#include "app/Application.h"
#include "app/Unit1.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quillet;

namespace {

// A photo-like picture: gradients and noise, so that it does not compress to nothing.
QImage Photo(int w, int h, quint32 seed) {
    // RGB32 keeps each pixel in four bytes, which is what lets a scan line be written as an array
    // of QRgb.
    QImage image(w, h, QImage::Format_RGB32);
    // A fixed seed gives the same noise each time, so results from separate runs of the program
    // compare the same picture.
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The mask makes bright values wrap instead of clipping: at x = 5999 of 6000 the gradient
        // is 254, and noise of 23 makes 277, stored as 21.
        for (int x = 0; x < w; ++x)
            line[x] = qRgb((x * 255 / w + rng.bounded(24)) & 0xFF,
                           (y * 255 / h + rng.bounded(24)) & 0xFF, (x ^ y) & 0xFF);
    }
    return image;
}

// An animated GIF of Frames frames, W x H, each frame one colour of a 4-colour
// table, stored with clear codes so that no compressor is needed.
QByteArray Animation(int frames, int w, int h) {
    QByteArray gif("GIF89a");
    // GIF stores 16-bit numbers low byte first: 320 becomes 0x40, 0x01.
    auto u16 = [&](int v) { gif += char(v & 0xFF), gif += char(v >> 8); };
    u16(w), u16(h);
    // The low three bits of the first byte are 1, which means 2^(1+1) = 4 colours, so the table
    // that follows must be 12 bytes long.
    gif += char(0xF1), gif += char(0), gif += char(0);
    gif += QByteArray::fromHex("ff000000ff000000ffffffff");
    gif += QByteArray::fromHex("21ff0b4e45545343415045322e300301000000");
    for (int f = 0; f < frames; ++f) {
        gif += QByteArray::fromHex("21f904000500") + QByteArray(2, '\0'); // 50 ms
        // The frame starts at 0, 0 and has the full size, so it covers the whole picture.
        gif += char(0x2C), u16(0), u16(0), u16(w), u16(h), gif += char(0);
        QByteArray bits;
        std::vector<bool> stream;
        auto put = [&](int code) {
            for (int i = 0; i < 3; ++i)
                stream.push_back((code >> i) & 1);
        };
        // Codes start 3 bits wide, with 4 as clear and 5 as end. A decoder adds table entries as
        // it reads and widens its codes when the table outgrows 3 bits. Clearing before every
        // second pixel keeps the table too small for that, so put can write 3 bits throughout.
        for (int i = 0; i < w * h; ++i) {
            if (i % 2 == 0)
                put(4);
            // The colour index moves on with each frame, so neighbouring frames differ.
            put(f % 4);
        }
        put(5);
        // The first bit goes into the lowest place of each byte, and the last byte is filled up
        // with zeros. At 320 x 240 there are 76,800 pixels, 38,400 clears and one end code:
        // 345,603 bits, or 43,201 bytes.
        for (size_t i = 0; i < stream.size(); i += 8) {
            int b = 0;
            for (size_t j = 0; j < 8 && i + j < stream.size(); ++j)
                b |= stream[i + j] << j;
            bits += char(b);
        }
        // This minimum code size of 2 is what fixes the clear code at 4, the end code at 5 and the
        // starting width at 3 bits. It must change together with the codes above.
        gif += char(2);
        // A length byte precedes each block and can say 255 at most, so 43,201 bytes become 169
        // full blocks and one of 106.
        for (qsizetype i = 0; i < bits.size(); i += 255) {
            const QByteArray chunk = bits.mid(i, 255);
            gif += char(chunk.size()) + chunk;
        }
        // A block of length zero ends the frame's data.
        gif += char(0);
    }
    gif += char(0x3B);
    return gif;
}

// The caller uses the returned list just to see whether the case is known. The names do not cross
// the process boundary, so main finds the files by listing the directory.
QStringList Prepare(const QString& which, const QTemporaryDir& dir) {
    QStringList files;
    if (which == u"jpeg24mp") {
        files << dir.filePath(QStringLiteral("photo.jpg"));
        Photo(6000, 4000, 1).save(files.last(), "JPEG", 90);
    } else if (which == u"png50mb") {
        files << dir.filePath(QStringLiteral("big.png"));
        Photo(4400, 4000, 2).save(files.last(), "PNG", 1);
    } else if (which == u"gif500") {
        files << dir.filePath(QStringLiteral("anim.gif"));
        QFile f(files.last());
        f.open(QIODevice::WriteOnly);
        f.write(Animation(500, 320, 240));
    } else if (which == u"quarters12mp") {
        // Each file gets its own seed, and the names q0 to q3 sort in the order of their numbers,
        // which main relies on to put file i in place i.
        for (int i = 0; i < 4; ++i) {
            files << dir.filePath(QStringLiteral("q%1.jpg").arg(i));
            Photo(4000, 3000, 10 + i).save(files.last(), "JPEG", 90);
        }
    }
    return files;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: quillet_bench_picture CASE [RUNS]\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString which = QString::fromLatin1(argv[1]);
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QTemporaryDir dir;
    // The files are made in a child process, so that making them does not count
    // in this process's peak memory.
    const pid_t child = fork();
    // _exit skips destructors, so the child does not remove the temporary directory that the
    // parent is about to read. The fork also comes before the application object exists, so the
    // child shares no toolkit state.
    if (child == 0)
        _exit(Prepare(which, dir).isEmpty() ? 2 : 0);
    int status = 0;
    waitpid(child, &status, 0);
    const QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    // A nonzero status covers both an unknown case, where the child exits with 2, and a child
    // ended by a signal.
    if (status != 0 || files.isEmpty()) {
        std::fputs("unknown case\n", stderr);
        return 2;
    }
    QStringList paths;
    for (const QString& f : files)
        paths << dir.filePath(f);
    TQuilletApplication app(argc, argv);
    SetMessageSink({[](QWidget*, const ShownMessage&) {}, [](const QString&) {}});
    // A peak never falls, so this earlier reading shows how much of the final one was there before
    // the form was built.
    const long beforeKiB = PeakRssKiB();
    TQuilletMainForm form;
    form.show();
    app.processEvents();
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        // A single file is passed with -1, several with their positions from 0 up. The timed span
        // then takes in all the calls and one repaint.
        if (paths.size() == 1) {
            form.ShowPicturePreview(paths.first(), -1);
        } else {
            for (int i = 0; i < paths.size(); ++i)
                form.ShowPicturePreview(paths[i], i);
        }
        form.Panel1->repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    qint64 bytes = 0;
    for (const QString& f : paths)
        bytes += QFileInfo(f).size();
    std::printf("%s: %.1f MB on disk, median %.0f ms (min %.0f, max %.0f, %d runs), "
                "peak RSS %.0f MB (%.0f MB before the window)\n",
                argv[1], bytes / 1048576.0, ms[ms.size() / 2], ms.front(), ms.back(), runs,
                PeakRssKiB() / 1024.0, beforeKiB / 1024.0);
    PrintFigure(QStringLiteral("picture"), QString::fromLocal8Bit(argv[1]), ms,
                PeakRssKiB() / 1024.0);
    // The exit status tells whether slot 0 holds a picture after the last run, so a preview that
    // loaded nothing there does not pass for a fast one.
    return form.AImgPreview[0]->HasPicture() ? 0 : 1;
}
