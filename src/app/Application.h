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

} // namespace quillet
