// Kelvor Manager: creates the engine's service objects, the data module and the main window
// in this order, runs the window, and frees them in the reverse order. No command line is
// read.
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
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

// With KELVOR_QUIT_WHEN_SHOWN set (the start-up measurement), the program reports how long
// it took to show the main window and ends as soon as it is shown.
void quitWhenShownIfAsked(const QElapsedTimer& clock) {
    if (qEnvironmentVariableIsEmpty("KELVOR_QUIT_WHEN_SHOWN")) return;
    QTimer::singleShot(0, qApp, [&clock] {
        std::fprintf(stderr, "kelvor-manager: main window shown after %lld ms\n",
                     static_cast<long long>(clock.elapsed()));
        QApplication::quit();
    });
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelvor-manager"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kelvor Manager"));
    InstallFontSubstitutes();
    QApplication::setWindowIcon(QIcon(LoadPngResource(QStringLiteral("APPLOGO"))));
    TQtPrompts prompts;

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
