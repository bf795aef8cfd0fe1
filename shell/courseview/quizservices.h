#pragma once
// The quiz and format engines as the course views call them. The engines register their
// implementation; until they do, the calls answer FALSE.
#include "platform/com/com.h"
#include "platform/mfc/cstring.h"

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
};

void SetQuizServices(IQuizServices* services);
IQuizServices* GetQuizServices();
