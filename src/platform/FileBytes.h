#pragma once
// A file's bytes without copying them: a regular file is mapped into memory, so
// that showing the start of a big file costs no more than a small one. Pages are
// read when first touched, and a reader that has passed over them can let them go.
//
// A file cut short while it is mapped would end the process with a bus error when
// the lost pages are touched (a log rotated in place). Mapped ranges are guarded:
// such a page reads as zeros instead.

#include <QByteArray>
#include <QString>
#include <memory>

namespace quillet {

class FileBytes {
public:
    // The bytes of the regular file Path; nullptr with the reason in Why as
    // OpenRegularFile gives it. A file that cannot be mapped (an empty size
    // reported by a pseudo file system) is read instead, up to ReadLimit bytes.
    static std::shared_ptr<const FileBytes> Open(const QString& path, QString* why = nullptr,
                                                 qint64 readLimit = qint64(256) << 20);
    // Bytes already in memory, shared.
    static std::shared_ptr<const FileBytes> FromBytes(QByteArray bytes);

    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    const char* Data() const { return data_; }
    qint64 Size() const { return size_; }
    bool IsMapped() const { return mapped_; }
    // Lets the whole pages inside [Begin, End) go from memory; they are read
    // again from the file when touched. Bytes in memory stay.
    void Release(qint64 begin, qint64 end) const;

private:
    FileBytes() = default;

    QByteArray bytes_;
    const char* data_ = nullptr;
    qint64 size_ = 0;
    bool mapped_ = false;
};

} // namespace quillet
