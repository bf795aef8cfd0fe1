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

std::mutex g_lock;
LANGID g_wanted = 0;  // 0 until the program asks: the toolkit keeps its own defaults
LANGID g_applied = 0;
// a child of the application object (which lives to the end), so static destruction leaves it alone
QTranslator* g_translator = nullptr;
std::atomic<LANGID> g_loaded{0};

QLocale LocaleOf(LANGID language)
{
    const win32::LanguageInfo* info = win32::FindLanguage(language);
    return info ? QLocale(QString::fromLatin1(info->localeName)) : QLocale(QLocale::English, QLocale::UnitedStates);
}

bool OnToolkitThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

namespace mfcui {

void ApplyToolkitLanguage()
{
    if (!OnToolkitThread()) return;
    LANGID wanted = 0;
    {
        std::lock_guard g(g_lock);
        if (g_wanted == g_applied) return;
        wanted = g_applied = g_wanted;
    }
    // only the toolkit's thread comes here: the translator is its own
    if (g_translator) {
        QCoreApplication::removeTranslator(g_translator);
        delete g_translator;
        g_translator = nullptr;
    }
    const QLocale locale = LocaleOf(wanted);
    // dates and sizes in the toolkit's dialogs follow the same language; numbers the program
    // shows follow its run-time locale, never the toolkit's
    QLocale::setDefault(locale);
    g_loaded = win32::LANGID_ENGLISH_US;
    if (locale.language() == QLocale::English) return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    g_translator = translator;
    g_loaded = wanted;
}

}  // namespace mfcui

void AfxSetToolkitLanguage(LANGID language)
{
    {
        std::lock_guard g(g_lock);
        // a worker thread asks for the language the interface runs in already
        if (QCoreApplication::instance() ? !OnToolkitThread() : win32::GetCurrentThreadId() != win32::GetCurrentProcessId())
            return;
        g_wanted = language ? language : win32::LANGID_ENGLISH_US;
    }
    mfcui::ApplyToolkitLanguage();
}

LANGID AfxGetToolkitLanguage() { return g_loaded.load(); }
