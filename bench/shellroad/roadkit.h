#pragma once
// What the road benchmarks share: generated installations (configuration and course packages)
// written over a ShellRun's copy of the sample, and a clock for wall and process CPU time per
// step with the median of the steps.
#include "shell/frame/tests/shellrun.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace roadkit {

inline void Write(const std::filesystem::path& p, const std::string& text)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// One course per entry: name, title, group; all registered for "ALL"; toolsets 10 and 0.
struct CourseEntry {
    std::string name, title, group;
};

inline std::string Config(const std::vector<CourseEntry>& courses, int login, const std::string& dbAttributes = {})
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config Version=\"1\" database=\"0\" Login=\"" +
                       std::to_string(login) + "\" NoUnregUser=\"0\" UserPath=\"%CONFIG%\\Users\\\"" + dbAttributes +
                       ">\n<Courses>\n";
    for (const auto& c : courses)
        text += "<Course Name=\"" + c.name + "\" Title=\"" + c.title + "\" Group=\"" + c.group +
                "\" Location=\"%CONFIG%\\Courses\\" + c.name + "\\\" Toolset=\"-1\"/>\n";
    text += "</Courses>\n<Groups><Group Name=\"ALL\" Description=\"All\"><RegCourses>\n";
    for (const auto& c : courses) text += "<RegCourse Name=\"" + c.name + "\"/>\n";
    text += "</RegCourses></Group></Groups>\n<Toolsets><Toolset Ident=\"10\" Base=\"10\"/><Toolset Ident=\"0\"/></Toolsets>\n"
            "</Config>\n";
    return text;
}

// A manifest of chapters with pages under each (chapters * (pages + 1) items).
inline std::string Manifest(const std::string& id, int chapters, int pages)
{
    std::string items, resources;
    for (int c = 0; c < chapters; ++c) {
        items += "<item identifier='c" + std::to_string(c) + "'><title>Chapter " + std::to_string(c) + "</title>";
        for (int p = 0; p < pages; ++p) {
            std::string n = std::to_string(c) + "_" + std::to_string(p);
            items += "<item identifier='i" + n + "' identifierref='r" + n + "'><title>Page " + n + "</title></item>";
            resources += "<resource identifier='r" + n + "' type='webcontent' xml:base='pages/' href='p" + n + ".htm'/>";
        }
        items += "</item>";
    }
    return "<?xml version='1.0' encoding='UTF-8'?><manifest identifier='" + id +
           "' xmlns='http://www.imsglobal.org/xsd/imscp_v1p1' xmlns:praxium='http://www.varonex.example/praxium/course'>"
           "<organizations default='o'><organization identifier='o'><title>" + id + "</title>" + items +
           "</organization></organizations><resources>" + resources + "</resources></manifest>";
}

// A course page with 20 inputs of the kinds the learner's store keeps (text, text area, check
// box, list).
inline std::string InputsPage(int n)
{
    std::string body = "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Inputs " + std::to_string(n) +
                       "</title></head><body><div id='VERDANTA'></div><h1>Page " + std::to_string(n) + "</h1><form name='f'>";
    for (int i = 0; i < 10; ++i) body += "<p><input type='text' id='txtField" + std::to_string(i) + "' size='20'></p>";
    for (int i = 0; i < 4; ++i) body += "<p><textarea id='txtaNote" + std::to_string(i) + "' rows='3' cols='40'></textarea></p>";
    for (int i = 0; i < 4; ++i) body += "<p><input type='checkbox' id='optCheck" + std::to_string(i) + "'></p>";
    for (int i = 0; i < 2; ++i)
        body += "<p><select id='selectChoice" + std::to_string(i) + "'><option>-</option><option>one</option><option>two</option></select></p>";
    return body + "</form></body></html>";
}

// Script that types values into the 20 inputs of InputsPage; seed varies the values.
inline std::string TypeInputsScript(int seed)
{
    const std::string s = std::to_string(seed);
    return "for (var i = 0; i < 10; ++i) document.getElementById('txtField' + i).value = 'value ' + i + ' of " + s + "';"
           "for (var i = 0; i < 4; ++i) document.getElementById('txtaNote' + i).value = 'a note of some length, ' + i + ' of " + s + "';"
           "for (var i = 0; i < 4; ++i) document.getElementById('optCheck' + i).checked = ((i + " + s + ") % 2) == 0;"
           "for (var i = 0; i < 2; ++i) document.getElementById('selectChoice' + i).selectedIndex = 1 + ((i + " + s + ") % 2);"
           "return true;";
}

// A quiz page of n single-choice items in one group "G1", answered by script.
inline std::string QuizPage(int items)
{
    std::string xml = "<xml id='xmlQA'><quiz><global><feedback ident='ok' class='r'>Correct!</feedback>"
                      "<feedback ident='no' class='w'>Wrong.</feedback></global>";
    std::string forms = "<div id='G1'>";
    for (int i = 1; i <= items; ++i) {
        std::string id = "Q" + std::to_string(i);
        xml += "<item ident='" + id + "' type='1' score='1'><text>Item " + id +
               "</text><answer sel='0'>a</answer><answer sel='1'>b</answer><answer sel='0'>c</answer>"
               "<resprocessing><condition score='1' continue='No'><eval>CHECK(2)</eval><ref>#ok</ref></condition>"
               "<condition score='0'><eval>OTHER</eval><ref>#no</ref></condition></resprocessing></item>";
        forms += "<form name='" + id + "'>";
        for (int a = 1; a <= 3; ++a) forms += "<input type='radio' id='" + id + "_" + std::to_string(a) + "' name='" + id + "r'>";
        forms += "</form><p id='H" + id + "'></p>";
    }
    return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Quiz</title></head><body><div id='VERDANTA'></div>" + xml +
           "</quiz></xml>" + forms + "</div></body></html>";
}

// The road course: "Page 0_0" .. "Page 0_<pages-1>" with 20 inputs each, and "Page 1_0", a quiz of
// 20 items. Written into the run's copy with a configuration of "Login" 1.
inline void WriteRoadInstallation(shelltest::ShellRun& run, int pages)
{
    const auto root = run.Root() / "Courses" / "Road";
    std::string items, resources;
    for (int p = 0; p < pages; ++p) {
        const std::string n = "0_" + std::to_string(p);
        Write(root / "pages" / ("p" + n + ".htm"), InputsPage(p));
    }
    Write(root / "pages" / "p1_0.htm", QuizPage(20));
    // two chapters: the pages with inputs, then the quiz
    std::string manifest = Manifest("Road", 2, pages);
    Write(root / "imsmanifest.xml", manifest);
    Write(run.ConfigPath(), Config({{"Road", "The road", "Bench"}}, 1));
}

// Wall and process CPU time of one step; the medians of all steps.
class StepClock
{
public:
    void Begin()
    {
        m_wall = std::chrono::steady_clock::now();
        m_cpu = Cpu();
    }
    // The step's wall time in seconds (for SetIterationTime); kept for the medians.
    double End()
    {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wall).count();
        m_walls.push_back(wall * 1000.0);
        m_cpus.push_back((Cpu() - m_cpu) * 1000.0);
        return wall;
    }
    void Report(benchmark::State& state) const
    {
        state.counters["median_ms"] = Median(m_walls);
        state.counters["cpu_median_ms"] = Median(m_cpus);
        state.counters["min_ms"] = m_walls.empty() ? 0.0 : *std::min_element(m_walls.begin(), m_walls.end());
    }
    const std::vector<double>& Walls() const { return m_walls; }

    static double Median(std::vector<double> v)
    {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    }
    // The process's user and system time in seconds, all its threads.
    static double Cpu()
    {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }

private:
    std::chrono::steady_clock::time_point m_wall;
    double m_cpu = 0;
    std::vector<double> m_walls, m_cpus;
};

}  // namespace roadkit
