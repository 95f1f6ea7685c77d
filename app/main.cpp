// Kelvor Manager: creates the engine's service objects, the data module and the main window
// in this order, runs the window, and frees them in the reverse order. No command line is
// read.
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>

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

// The start-up measurement (KELVOR_QUIT_WHEN_SHOWN set): the time from the program's exec to
// the main window's first paint and to the first moment the program has nothing left to do,
// and the peak resident size then; the program ends there. The launcher puts the clock
// (CLOCK_REALTIME in ns) at its exec into KELVOR_EXEC_NS; without it the clock starts in
// main(). Messages then go to standard error.
class TStartupReport : public QObject {
public:
    TStartupReport(QWidget* window, QElapsedTimer sinceMain)
        : m_window(window), m_sinceMain(sinceMain) {
        bool ok = false;
        const qint64 exec = qEnvironmentVariable("KELVOR_EXEC_NS").toLongLong(&ok);
        if (ok) {
            m_offsetNs = nowNs() - exec - sinceMain.nsecsElapsed();
            m_fromExec = true;
        }
        m_window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Paint && m_paintMs < 0) {
            m_paintMs = elapsedMs();
            m_window->removeEventFilter(this);
            // Idle: the event loop is about to wait, every pending event handled.
            connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                    this, &TStartupReport::idle, Qt::SingleShotConnection);
        }
        return false;
    }

private:
    static qint64 nowNs() {
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    double elapsedMs() const { return double(m_sinceMain.nsecsElapsed() + m_offsetNs) / 1e6; }
    void idle() {
        std::fprintf(stderr,
                     "kelvor-manager: from %s: first paint after %.1f ms, idle after %.1f ms, "
                     "peak resident %lld kB\n",
                     m_fromExec ? "exec" : "main()", m_paintMs, elapsedMs(),
                     ProcessStatusKb("VmHWM"));
        QApplication::quit();
    }

    QWidget* m_window;
    QElapsedTimer m_sinceMain;
    qint64 m_offsetNs = 0;  // from exec to main()'s clock
    bool m_fromExec = false;
    double m_paintMs = -1;
};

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
        std::unique_ptr<TStartupReport> report;
        if (!qEnvironmentVariableIsEmpty("KELVOR_QUIT_WHEN_SHOWN"))
            report = std::make_unique<TStartupReport>(&forms.Main(), clock);
        forms.Main().show();
        result = QApplication::exec();
    }
    return result;
}
