#pragma once
// The quiz engine as the course views reach it: a fresh quiz state per script call, and page
// sources that stay inside the page's course package.
#include "shell/courseview/quizservices.h"

class CQuizEngine : public IQuizServices
{
public:
    bool Evaluate(IDispatch* document, const CString& quiz) override;
    // The format engine is not part of the program yet: no quiz preview.
    bool FormatQA(const CString& formatFolder) override { return false; }
    bool RenderPreview(const CString& quiz, IDispatch* document) override { return false; }
    std::unique_ptr<IQuizState> NewQuizState() override;

    // Data islands and quiz files are then read only from registered course packages. The
    // program registers the engine itself with SetQuizServices.
    static void InstallPackageSource();
    static void RemovePackageSource();
};

// A page address (package or file URL) as the file it names inside its registered package,
// with query and fragment left off; empty when it lies in no package or leaves its folder.
CString ResolvePackageFile(const CString& url);
