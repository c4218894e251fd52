#pragma once
// The media player: the program associated with video files, or mpv, started
// detached with the file, and its process followed by its id.

#include <QString>
#include <QStringList>
#include <optional>

namespace quillet {

// The command that plays Path: the desktop entry of the program associated
// with video files, its Exec line expanded; else mpv from the PATH in its
// windowed mode (a sound file gets a window too). nullopt when there is none.
std::optional<QStringList> MediaPlayerCommand(const QString& path);

// Starts Command detached (no shell); the player's process id, 0 when it
// could not be started.
qint64 StartPlayer(const QStringList& command);

// True while the process runs (an ended one that awaits its reaping counts as ended).
bool ProcessRunning(qint64 pid);

// Ends a player that never showed a window.
void TerminatePlayer(qint64 pid);

} // namespace quillet
