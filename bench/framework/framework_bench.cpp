/*
 * Times three computing helpers that need no window: formula evaluation, an amplitude spectrum and
 * XPath queries. Compiling the formula, filling the transform's input and building the document
 * happen before the timed loops, so these hold just the repeated work. Both XPath benchmarks share
 * one document, built on first use.
 */
#include "framework/forcomp.h"
#include "framework/spectrum.h"
#include "framework/xmldocument.h"

#include <benchmark/benchmark.h>

#include <cmath>

static void BM_FormulaEvaluate(benchmark::State& state)
{
    CForComp f;
    if (!f.Compile(u"2*X+SIN(X)-1")) {  // ten tokens
        state.SkipWithError("compile failed");
        return;
    }
    double x = 0.1, sum = 0;
    for (auto _ : state) {
        sum += f.Evaluate(x);
        // Moving x a little each pass keeps the argument from being constant, and the sum makes
        // every result count.
        x += 1e-6;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormulaEvaluate);

static void BM_AmplitudeSpectrum8192(benchmark::State& state)
{
    const int n = 8192;
    CRealFft fft;
    // The size is set before the input is written, since the buffer has to hold all n samples.
    fft.SetSize(n);
    // The main tone makes exactly 100 cycles in 8192 samples and so falls on bin 100, the one read
    // below. The weaker tone makes about 482.4 cycles, between two bins, so its energy spreads.
    for (int i = 0; i < n; ++i) fft.GetInput()[i] = std::sin(6.283185307179586 * 100 * i / n) + 0.1 * std::sin(i * 0.37);
    for (auto _ : state) {
        fft.ComputeAmplitudeSpectrum();
        benchmark::DoNotOptimize(fft.GetMagnitudes()[100]);
    }
}
BENCHMARK(BM_AmplitudeSpectrum8192)->Unit(benchmark::kMicrosecond);

namespace {
// A configuration-like document of about 1 MB: groups of items with attributes and texts.
XmlDocument& bigDocument()
{
    static XmlDocument doc = [] {
        CString xml = u"<config>";
        for (int g = 0; g < 100; ++g) {
            xml.AppendFormat(u"<group name='g%d'>", g);
            for (int i = 0; i < 100; ++i)
                xml.AppendFormat(u"<item id='%d' enabled='%d' kind='meter'><title>Item %d of group %d</title>"
                                 u"<value>%d</value></item>",
                                 g * 100 + i, i % 2, i, g, i * 7);
            xml += u"</group>";
        }
        xml += u"</config>";
        XmlDocument d;
        d.Create();
        d.LoadXml(xml);
        d.SetProperty(u"SelectionLanguage", CComVariant(u"XPath"));
        return d;
    }();
    return doc;
}
}  // namespace

static void BM_XPathSelectSingle(benchmark::State& state)
{
    XmlDocument& doc = bigDocument();
    state.counters["bytes"] = static_cast<double>(doc.GetXml().GetLength());
    for (auto _ : state) benchmark::DoNotOptimize(doc.SelectSingleNode(u"config/group[@name='g73']/item[@id='7342']"));
}
BENCHMARK(BM_XPathSelectSingle)->Unit(benchmark::kMicrosecond);

static void BM_XPathSelectNodes(benchmark::State& state)
{
    XmlDocument& doc = bigDocument();
    // Half of each group's items have an odd index and are enabled, so 5000 nodes match. Asking
    // for the length makes the pass need the complete result.
    for (auto _ : state) benchmark::DoNotOptimize(doc.SelectNodes(u"//item[@enabled='1']").GetLength());
}
BENCHMARK(BM_XPathSelectNodes)->Unit(benchmark::kMicrosecond);
