// The toolkit's own texts (standard buttons, file and colour dialogs, key names) in the program's
// UI language, from the toolkit's translation catalogues.
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/qt/core.h"
#include "platform/win32/kernel.h"
#include "platform/win32/languages.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QThread>
#include <QTranslator>

#include <atomic>
#include <mutex>

namespace {

std::mutex g_toolkitLanguageLock;
LANGID g_wantedToolkitLanguage = 0;  // 0 until the program asks: the toolkit keeps its own defaults
LANGID g_appliedToolkitLanguage = 0;
// a child of the application object (which lives to the end), so static destruction leaves it alone
QTranslator* g_toolkitTranslator = nullptr;
std::atomic<LANGID> g_loadedToolkitLanguage{0};

QLocale ToolkitLocaleOf(LANGID language)
{
    const win32::LanguageInfo* info = win32::FindLanguage(language);
    return info ? QLocale(QString::fromLatin1(info->localeName)) : QLocale(QLocale::English, QLocale::UnitedStates);
}

bool OnToolkitLanguageThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

namespace mfcui {

void ApplyToolkitLanguage()
{
    if (!OnToolkitLanguageThread()) return;
    LANGID wanted = 0;
    {
        std::lock_guard g(g_toolkitLanguageLock);
        if (g_wantedToolkitLanguage == g_appliedToolkitLanguage) return;
        wanted = g_appliedToolkitLanguage = g_wantedToolkitLanguage;
    }
    // only the toolkit's thread comes here: the translator is its own
    if (g_toolkitTranslator) {
        QCoreApplication::removeTranslator(g_toolkitTranslator);
        delete g_toolkitTranslator;
        g_toolkitTranslator = nullptr;
    }
    const QLocale locale = ToolkitLocaleOf(wanted);
    // dates and sizes in the toolkit's dialogs follow the same language; numbers the program
    // shows follow its run-time locale, never the toolkit's
    QLocale::setDefault(locale);
    g_loadedToolkitLanguage = win32::LANGID_ENGLISH_US;
    if (locale.language() == QLocale::English) return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    g_toolkitTranslator = translator;
    g_loadedToolkitLanguage = wanted;
}

}  // namespace mfcui

void AfxSetToolkitLanguage(LANGID language)
{
    {
        std::lock_guard g(g_toolkitLanguageLock);
        // a worker thread asks for the language the interface runs in already
        if (QCoreApplication::instance() ? !OnToolkitLanguageThread() : win32::GetCurrentThreadId() != win32::GetCurrentProcessId())
            return;
        g_wantedToolkitLanguage = language ? language : win32::LANGID_ENGLISH_US;
    }
    mfcui::ApplyToolkitLanguage();
}

LANGID AfxGetToolkitLanguage() { return g_loadedToolkitLanguage.load(); }
