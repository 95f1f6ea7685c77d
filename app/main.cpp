// Kelvor Manager: creates the engine's service objects, the data module and the main window
// in this order, runs the window, and frees them in the reverse order. No command line is
// read.
#include <csignal>
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include "DbClassRegistry.h"
#include "KelvorError.h"
#include "PlatformLook.h"
#include "QtPrompts.h"
#include "RibbonPanel.h"
#include "dbDm.h"
#include "uGlobal.h"
#include "uLangStrings.h"
#include "uUtils.h"
#include "ufrmMain.h"
#include "ufrmProgress.h"

namespace {

// The engine's globals: table classes, then gGlobal (language file, settings, log, codec).
// Freed in the reverse order; the settings are written when gGlobal goes.
class TEngineGlobals {
public:
    TEngineGlobals() {
        InitDbClasses();
        try {
            gGlobal = new TGlobal();
        } catch (...) {
            DoneDbClasses();
            throw;
        }
    }
    ~TEngineGlobals() {
        FreeProgressForm();
        ResetLanguageStrings();
        delete gGlobal;
        gGlobal = nullptr;
        DoneDbClasses();
    }
    TEngineGlobals(const TEngineGlobals&) = delete;
    TEngineGlobals& operator=(const TEngineGlobals&) = delete;
};

// The data module, then the main window; the window goes first.
class TProgramForms {
public:
    TProgramForms() {
        m_dm = std::make_unique<Tdm>();
        dm = m_dm.get();
        m_main = std::make_unique<TfrmMain>();
    }
    ~TProgramForms() {
        m_main.reset();
        dm = nullptr;
        m_dm.reset();
    }
    TProgramForms(const TProgramForms&) = delete;
    TProgramForms& operator=(const TProgramForms&) = delete;

    TfrmMain& Main() { return *m_main; }

private:
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<TfrmMain> m_main;
};

// The peak resident size of this process in kB (VmHWM), -1 when unknown.
long long peakResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// With KELVOR_QUIT_WHEN_SHOWN set (the start-up measurement), the program reports how long
// it took to show the main window and its peak resident size, and ends once it is shown;
// messages then go to standard error.
void quitWhenShownIfAsked(const QElapsedTimer& clock) {
    if (qEnvironmentVariableIsEmpty("KELVOR_QUIT_WHEN_SHOWN")) return;
    QTimer::singleShot(0, qApp, [&clock] {
        std::fprintf(stderr,
                     "kelvor-manager: main window shown after %lld ms, peak resident %lld kB\n",
                     static_cast<long long>(clock.elapsed()), peakResidentKb());
        QApplication::quit();
    });
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    // A write past the file-size limit then fails with EFBIG and its message, and the old
    // file stays, instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelvor-manager"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kelvor Manager"));
    InstallFontSubstitutes();
    QApplication::setWindowIcon(QIcon(LoadPngResource(QStringLiteral("APPLOGO"))));
    // A measured start has nobody to answer a message box: messages go to standard error.
    std::unique_ptr<TQtPrompts> prompts;
    if (qEnvironmentVariableIsEmpty("KELVOR_QUIT_WHEN_SHOWN"))
        prompts = std::make_unique<TQtPrompts>();

    std::unique_ptr<TEngineGlobals> globals;
    try {
        globals = std::make_unique<TEngineGlobals>();
    } catch (...) {
        ShowError(ErrorText(std::current_exception()));
        return 1;
    }
    int result = 0;
    {
        TProgramForms forms;
        forms.Main().show();
        quitWhenShownIfAsked(clock);
        result = QApplication::exec();
    }
    return result;
}
