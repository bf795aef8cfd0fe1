// Any text as a quiz condition. An evaluation from the text's recorded tokens must end exactly as
// one that lexes it afresh.
#include "assessment/conditionqa.h"

#include "platform/mfc/exceptions.h"
#include "platform/mfc/ui/msgbox.h"
#include "resources/praxium.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct Outcome
{
    int kind = 0;  // 0 value, 1 reported error, 2 answer number below 1
    bool value = false;
    UINT error = 0;
    size_t position = 0;
    int current = 0, firstTrue = 0, firstFalse = 0;
    bool operator==(const Outcome&) const = default;
};

Outcome Run(const CString& text, const CResultQA& answers)
{
    Outcome o;
    CConditionQA c;
    c.SetExpression(text.str());
    try {
        o.value = c.Evaluate(answers);
    } catch (const CConditionAbort& a) {
        o.kind = 1;
        o.error = a.errorId;
        o.position = c.GetErrorPosition();
    } catch (const CInvalidArgException&) {
        o.kind = 2;
    }
    o.current = c.GetCurrent();
    o.firstTrue = c.GetFirstTrue();
    o.firstFalse = c.GetFirstFalse();
    return o;
}

CResultQA* Answers(std::initializer_list<const char16_t*> values)
{
    auto* a = new CResultQA(u"Q", 1);
    int i = 0;
    for (const char16_t* v : values) a->AddRecord(new CResultRec(CString::Formatted(u"e%d", ++i), CString(v)));
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        RegisterPraxiumResources();
        AfxSetMessageBoxHook([](const MessageBoxRequest&) { return IDOK; });
        return true;
    }();
    (void)ready;
    static const CResultQA* first = Answers({u"1", u"0", u"1", u"9,5", u"", u"2", u"a b", u"4"});
    static const CResultQA* second = Answers({u"0", u"1", u"", u"12", u"x", u"-3"});
    if (size > 4096) return 0;
    const CString text = CString::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
    CConditionQA::ForgetTokens();
    Run(text, *first);                      // lexed; its tokens are kept when it ends well
    const Outcome kept = Run(text, *second);  // from the kept tokens, if any
    CConditionQA::ForgetTokens();
    const Outcome fresh = Run(text, *second);
    if (!(kept == fresh)) std::abort();
    return 0;
}
