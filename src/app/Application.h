#pragma once
// The application object: an error that ends an event handler is shown in the
// default error box, and the program keeps running.

#include <QApplication>

namespace quillet {

class TQuilletApplication : public QApplication {
public:
    TQuilletApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Process environment that must be in place before anything else runs.
void PrepareProcessEnvironment();

// The toolkit's warnings and notes (a font without OpenType tables, a JPEG with
// stray bytes) tell a user nothing to act on: only its critical and fatal
// messages reach stderr, unless QUILLET_VERBOSE is set.
void QuietToolkitMessages();

} // namespace quillet
