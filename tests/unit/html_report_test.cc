// The HTML memory report: what its colours and sizes tell a reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "driver/reports/html_report.h"
#include "driver/reports/usage_figures.h"

namespace tolvex {
namespace {

// The layout's spaces in small: a data space with one class near full, and
// the two vector tables full, as the start-up module leaves them.
SpaceChain spaces(std::uint32_t vectors_length) {
  SpaceChain chain;
  MemorySpace& code = space_new(chain, "code", "Program space", 3);
  MemoryClass& near = space_class(code, "NEARCODE", 3);
  class_add_range(near, 0, 0x100, 0xFFFF, 0);
  class_record_psect(&near, "idata", 2, "Initialized data", 0x130, 0x130, 6);
  class_record_psect(&near, "const", 2, "Strings and constant data", 0x200, 0x200, 5);
  MemoryClass& text = space_class(code, "CODE", 3);
  class_add_range(text, 0, 0x100, 0x17FFF, 0);
  class_record_psect(&text, "text", 3, "Program and library code", 0x300, 0x300, 0x2E);
  MemorySpace& data = space_new(chain, "data", "Data space", 2);
  MemoryClass& x = space_class(data, "XDATA", 2);
  class_add_range(x, 0, 0x800, 0x8FF, 0);
  class_record_psect(&x, "bss", 2, "RAM variables", 0x800, 0x800, 0xF0);
  class_record_psect(&x, "bitbss", 1, "Bit variables", 0x4780, 0x4780, 9);
  MemorySpace& vectors = space_new(chain, "vectors", "Interrupt Vectors", 3);
  MemoryClass& v = space_class(vectors, "VECTORS", 3);
  class_add_range(v, 0, 0, 0x7F, 0);
  class_record_psect(&v, "reset_vec", 3, "Reset vector", 0, 0, 4);
  class_record_psect(&v, "vectors", 3, "Interrupt Vectors", 4, 4, vectors_length);
  MemorySpace& alt = space_new(chain, "altvectors", "Alternative Vectors", 3);
  MemoryClass& a = space_class(alt, "ALTVECTOR", 3);
  class_add_range(a, 0, 0x80, 0xFF, 0);
  class_record_psect(&a, "altvectors", 3, "Alternative Vectors", 0x80, 0x80, 0x80);
  return chain;
}

std::string page(std::uint32_t vectors_length) { return html_report(usage_figures(spaces(vectors_length)), "30F6014", "p.hex"); }

// The part of the page about one memory space: its row of the summary
// table and its section.
std::string about(const std::string& html, const std::string& space) {
  std::string out;
  const std::size_t row = html.find("<tr><td>" + space + "</td>");
  if (row != std::string::npos) out += html.substr(row, html.find("</tr>", row) - row);
  const std::size_t section = html.find("data-space=\"" + space + "\"");
  if (section != std::string::npos) out += html.substr(section, html.find("</section>", section) - section);
  return out;
}

// Whether a colour reads as a warning: a saturated red, orange or brown.
bool alarm_hue(const std::string& hex) {
  const long rgb = std::strtol(hex.c_str() + 1, nullptr, 16);
  const double r = (rgb >> 16 & 255) / 255.0, g = (rgb >> 8 & 255) / 255.0, b = (rgb & 255) / 255.0;
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
  if (hi == 0 || (hi - lo) / hi < 0.4 || hi != r) return false;
  const double hue = 60 * (g - b) / (hi - lo);  // -60 .. 60 with red the largest
  return hue > -30 && hue < 45;
}

std::vector<std::string> backgrounds(const std::string& html) {
  std::vector<std::string> out;
  const std::regex colour("background:(#[0-9a-fA-F]{6})");
  for (std::sregex_iterator it(html.begin(), html.end(), colour), end; it != end; ++it) out.push_back((*it)[1]);
  return out;
}

TEST(HtmlReport, FullVectorTablesAreNotDrawnAsAnAlarm) {
  ASSERT_TRUE(alarm_hue("#c0392b"));
  const std::string html = page(0x7C);
  for (const char* table : {"Interrupt Vectors", "Alternative Vectors"}) {
    const std::string part = about(html, table);
    ASSERT_NE(part.find("100.0%"), std::string::npos) << table;
    EXPECT_EQ(part.find("class=\"full\""), std::string::npos) << table;
    for (const std::string& colour : backgrounds(part)) EXPECT_FALSE(alarm_hue(colour)) << table << " " << colour;
  }
  // Every psect of any class is drawn in a colour that is no alarm.
  const std::regex psect("class=\"psect\" style=\"[^\"]*background:(#[0-9a-fA-F]{6})");
  for (std::sregex_iterator it(html.begin(), html.end(), psect), end; it != end; ++it)
    EXPECT_FALSE(alarm_hue((*it)[1])) << (*it)[1];
  // A class that is nearly full still is one.
  EXPECT_NE(about(html, "Data space").find("class=\"full\""), std::string::npos);
  // A vector table filled past its memory is one too.
  EXPECT_NE(about(page(0x100), "Interrupt Vectors").find("class=\"full\""), std::string::npos);
}

// Sizes under a class count in the class's unit, the one its own figures
// use, with the psect's unit beside them where that differs.
TEST(HtmlReport, PsectSizesCountInTheirClassUnit) {
  const std::string html = page(0x7C);
  struct Case {
    const char* psect;
    const char* size;
  };
  const Case cases[] = {
      {"idata", "3 words (6 bytes)"},    // bytes in a class of words
      {"const", "2.5 words (5 bytes)"},  // a byte that fills half a word
      {"text", "23 words"},              // the class's own unit
      {"bss", "240 bytes"},
      {"bitbss", "2 bytes (9 bits)"},  // the bytes its bits lie in
      {"reset_vec", "2 words"},
  };
  for (const Case& c : cases) {
    const std::string item = std::string("<code>") + c.psect + "</code> " + c.size + " &middot;";
    EXPECT_NE(html.find(item), std::string::npos) << item;
    // The psect's row of the table ends with its size.
    const std::size_t at = html.find(std::string("<tr><td class=\"m\">") + c.psect + "</td>");
    ASSERT_NE(at, std::string::npos) << c.psect;
    const std::string row = html.substr(at, html.find("</tr>", at) - at);
    EXPECT_TRUE(row.ends_with(std::string("<td class=\"n\">") + c.size + "</td>")) << row;
  }
}

}  // namespace
}  // namespace tolvex
