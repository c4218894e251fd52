// The encoding detector on the sample the text preview reads: the first
// EncodingSampleLimit bytes of real files, one per encoding it tells apart.

#include "Micro.h"

#include "text/EncodeDetect.h"

#include <QString>
#include <benchmark/benchmark.h>

namespace quillet::micro {
namespace {

QByteArray Head(const QByteArray& bytes) {
    return bytes.first(qMin<qsizetype>(bytes.size(), EncodingSampleLimit));
}

QByteArray FixtureHead(const char* name) {
    return Head(ReadFixture(QStringLiteral("encodings/") + QLatin1StringView(name)));
}

// No plain-ASCII prose among the fixtures: a mail's headers and base64 parts
// are the ASCII files a user meets most.
QByteArray AsciiSample() {
    return Head(
        ReadFixture(QStringLiteral("documents-office/testRFC822_multipart_attachments.eml")));
}

// UTF-16 is told only by its byte-order mark, which files saved as UTF-16 on
// Windows carry; the text is the Japanese story of the other samples.
QByteArray Utf16LeSample() {
    const QString text =
        QString::fromUtf8(ReadFixture(QStringLiteral("encodings/golang-text_rashomon-utf-8.txt")));
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return Head(bytes);
}

void Detect(benchmark::State& state, const QByteArray& sample, int expected) {
    // A sample the detector misreads would time another path than the one named.
    if (sample.size() != EncodingSampleLimit || DetectBufferEncoding(sample) != expected) {
        state.SkipWithError("the sample is missing or not detected as its encoding");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(DetectBufferEncoding(sample));
    state.SetBytesProcessed(state.iterations() * sample.size());
}

} // namespace

void RegisterEncodingBenchmarks() {
    struct Case {
        const char* name;
        QByteArray sample;
        int expected;
    };
    const Case cases[] = {
        {"Ascii", AsciiSample(), EncodingUnknown},
        {"ShiftJis", FixtureHead("golang-text_rashomon-shift-jis.txt"), EncodingShiftJis},
        {"EucJp", FixtureHead("golang-text_rashomon-euc-jp.txt"), EncodingEucJp},
        {"Iso2022Jp", FixtureHead("golang-text_rashomon-iso-2022-jp.txt"), EncodingIso2022Jp},
        {"Utf8", FixtureHead("golang-text_rashomon-utf-8.txt"), EncodingUtf8},
        {"Utf16Le", Utf16LeSample(), EncodingUtf16Le},
    };
    for (const Case& c : cases)
        benchmark::RegisterBenchmark((std::string("DetectBufferEncoding/") + c.name).c_str(),
                                     Detect, c.sample, c.expected);
}

} // namespace quillet::micro
