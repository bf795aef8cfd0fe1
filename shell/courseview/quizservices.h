#pragma once
// The quiz and format engines as the course views call them. The engines register their
// implementation; until they do, the calls answer FALSE.
#include "platform/com/com.h"
#include "platform/mfc/cstring.h"

#include <memory>

class CObject;

// The quiz state of one script call: the course's score collection, which the user-data store
// fills and writes, and the engine's work on the page with it.
class IQuizState
{
public:
    virtual ~IQuizState() = default;
    // The score collection in the form the store reads and writes.
    virtual CObject* GetScores() = 0;
    // quiz null: every quiz form of the page.
    virtual bool Evaluate(IDispatch* document, const char16_t* quiz) = 0;
    // The quiz definition from the file beside the page (empty: the page's own).
    virtual bool LoadAndEvaluate(IDispatch* document, const CString& quiz, const CString& quizFile) = 0;
    // Writes the stored answers into the page's quiz forms.
    virtual bool ProcessForms(IDispatch* document) = 0;
    // The result XML of the stored scores.
    virtual CString BuildScoreXml() = 0;
};

class IQuizServices
{
public:
    virtual ~IQuizServices() = default;
    // Evaluates the quiz of the page document on a fresh quiz state; true when at least one quiz
    // form was evaluated.
    virtual bool Evaluate(IDispatch* document, const CString& quiz) = 0;
    // Prepares the formatter with the quiz format file of that folder; false when that fails.
    virtual bool FormatQA(const CString& formatFolder) = 0;
    // Renders the quiz as preview markup into the page document with the prepared formatter.
    virtual bool RenderPreview(const CString& quiz, IDispatch* document) = 0;
    // A fresh quiz state; null when the engine keeps no scores.
    virtual std::unique_ptr<IQuizState> NewQuizState() { return nullptr; }
};

void SetQuizServices(IQuizServices* services);
IQuizServices* GetQuizServices();
