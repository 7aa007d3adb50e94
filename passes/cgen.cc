// Simulated code generator: turns the parser's intermediate form into dsPIC
// assembler text. Every statement becomes a few instructions (fewer with
// -Og), globals become labelled reservations in their psects.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "passlib.h"

namespace {

const std::map<std::string, std::string>& psect_lines() {
  static const std::map<std::string, std::string> m = {
      {"text", "text,class=CODE,delta=2,reloc=4"},
      {"idata", "idata,class=NEARCODE,delta=1,reloc=4,width=2"},
      {"const", "const,class=NEARCODE,delta=1,reloc=4,width=2"},
      {"strings", "strings,class=NEARCODE,delta=1,reloc=4,width=2"},
      {"data", "data,class=XDATA,space=1,reloc=2"},
      {"bss", "bss,space=1,class=XDATA"},
      {"bitbss", "bitbss,space=1,bit,class=XDATA"},
      {"nvram", "nvram,class=XDATA,space=1,reloc=2,pad=2"},
      {"nvbit", "nvbit,space=1,bit,class=XDATA"},
      {"ydata", "ydata,class=YDATA,space=1,reloc=2"},
      {"yidata", "yidata,class=NEARCODE,delta=1,reloc=4,width=2"},
      {"ybss", "ybss,space=1,class=YDATA"},
      {"ybitbss", "ybitbss,space=1,bit,class=YDATA"},
      {"ynvram", "ynvram,class=YDATA,space=1,reloc=2,pad=2"},
      {"ynvbit", "ynvbit,space=1,bit,class=YDATA"},
  };
  return m;
}

class Gen {
 public:
  explicit Gen(int opt) : opt_(opt) {}
  std::ostringstream out, sdb;

  void psect(const std::string& name) {
    if (name == current_) return;
    current_ = name;
    bool first = declared_.insert({name, true}).second;
    out << "\n\tpsect\t" << (first ? psect_lines().at(name) : name) << '\n';
  }
  void pad(const std::string& name, int align) {
    int& off = offsets_[name];
    if (align > 1 && off % align) {
      out << "\tds\t" << align - off % align << '\n';
      off += align - off % align;
    }
  }
  void reserve(const std::string& name, int n) {
    out << "\tds\t" << n << '\n';
    offsets_[name] += n;
  }
  void bytes(const std::string& name, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < b.size(); i += 8) {
      out << "\tdb\t";
      for (std::size_t k = i; k < b.size() && k < i + 8; ++k) out << (k > i ? "," : "") << "0x" << b[k];
      out << '\n';
    }
    offsets_[name] += static_cast<int>(b.size());
  }
  void even(const std::string& name) {
    if (offsets_[name] % 2) {
      psect(name);
      reserve(name, 1);
    }
  }
  void statement(int weight) {
    static const char* const forms[] = {"mov.w\t[w14+%d],w0", "add.w\tw0,#%d,w0", "mov.w\tw0,[w14+%d]",
                                        "sub.w\tw0,#%d,w1",   "and.w\tw0,w1,w0",  "mov.w\tw1,[w14+%d]",
                                        "ior.w\tw0,w1,w0",    "cp.w\tw0,w1",      "inc.w\tw0,w0"};
    int n = 1 + weight / (opt_ > 0 ? 4 : 3);
    for (int i = 0; i < n; ++i) {
      std::string f = forms[counter_ % 9];
      auto at = f.find("%d");
      if (at != std::string::npos) f.replace(at, 2, std::to_string((counter_ * 2) % 16));
      out << '\t' << f << '\n';
      ++counter_;
    }
  }

 private:
  int opt_;
  int counter_ = 0;
  std::string current_;
  std::map<std::string, bool> declared_;
  std::map<std::string, int> offsets_;
};

}  // namespace

int main(int argc, char** argv) {
  auto words = passes::start("cgen", argc, argv);
  passes::Reporter rep("cgen", words);
  std::vector<std::string> files;
  std::string sdb_file;
  int opt = 0;
  for (const auto& raw : words) {
    std::string w = passes::unquote(raw);
    if (passes::starts_with(w, "-Og")) opt = std::atoi(w.c_str() + 3);
    else if (passes::starts_with(w, "-D") && w.size() > 2) sdb_file = w.substr(2);
    else if (!w.empty() && w[0] == '-') {
      // -E1, -Pf: accepted.
    } else files.push_back(w);
  }
  if (files.size() < 2) {
    rep.error(303, "missing file names: %s expected", {"input and output"});
    return 1;
  }
  Gen g(opt);
  g.out << "\t; Tolvex code generator V9.50\n";
  for (std::size_t f = 0; f + 1 < files.size(); ++f) {
    auto text = passes::read_file(files[f]);
    if (!text) {
      rep.error(301, "can't open \"%s\"", {files[f]});
      return 1;
    }
    auto lines = passes::split_lines(*text);
    if (lines.empty() || lines[0] != "TOLVEX-IR 1") {
      rep.error(350, "\"%s\" is not an intermediate file of the parser", {files[f]});
      return 1;
    }
    bool listing = false;
    std::vector<std::string> externs;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      auto w = passes::split_words(line);
      if (w.empty()) continue;
      const std::string& k = w[0];
      if (k == "source") {
        // The assembler names the module and its listing after the source.
        std::size_t at = line.find('"');
        if (auto name = at == std::string::npos ? std::nullopt : passes::read_quoted_name(line, at))
          g.out << "\tfile\t" << passes::quote_name(*name) << '\n';
      } else if (k == "listing" && w.size() >= 2) {
        listing = w[1] == "1";
      } else if (k == "var" && w.size() >= 7) {
        const std::string& name = w[1];
        std::string ps = w[2];
        int size = std::atoi(w[3].c_str()), align = std::atoi(w[4].c_str());
        bool global = w[5] == "1";
        std::vector<std::string> init(w.begin() + 7, w.end());
        g.psect(ps);
        if (ps.find("bit") == std::string::npos) g.pad(ps, align);
        if (global) g.out << "\tglobal\t" << name << '\n';
        g.out << name << ":\n";
        g.sdb << name.substr(1) << " object " << ps << ' ' << size << " line " << w[6] << '\n';
        if (ps == "const") {
          g.bytes(ps, init);
          continue;
        }
        g.reserve(ps, size);
        if (ps == "data" || ps == "ydata") {
          std::string rom = ps == "data" ? "idata" : "yidata";
          g.psect(rom);
          if (align > 1) g.pad(rom, align);
          init.resize(static_cast<std::size_t>(size), "00");
          g.bytes(rom, init);
        }
      } else if (k == "str" && w.size() >= 2) {
        g.psect("strings");
        g.out << w[1] << ":\n";
        g.bytes("strings", std::vector<std::string>(w.begin() + 2, w.end()));
      } else if (k == "func" && w.size() >= 5) {
        const std::string& name = w[1];
        auto vector = passes::parse_number("0x" + w[4]).value_or(0);
        g.psect("text");
        g.out << "\n\t; function " << name.substr(1) << " (line " << w[3] << ")\n";
        if (w[2] == "1") g.out << "\tglobal\t" << name << '\n';
        if (vector) {
          std::string v = "vector_" + passes::hex(vector);
          g.out << "\tglobal\t" << v << '\n' << v << ":\n";
        }
        g.out << name << ":\n";
        g.out << (vector ? "\tpush.s\n" : "") << "\tlnk\t#0\n";
        g.sdb << name.substr(1) << " function line " << w[3] << (vector ? " interrupt" : "") << '\n';
        // Remember the kind of return for the end of the function.
        g.out.flush();
        externs.push_back(vector ? "retfie" : "return");
      } else if (k == "src" && w.size() >= 2) {
        if (listing) g.out << "\t; " << line.substr(line.find(' ', 4) + 1) << '\n';
        else g.out << "\t; line " << w[1] << '\n';
      } else if (k == "stmt" && w.size() >= 3) {
        g.statement(std::atoi(w[2].c_str()));
      } else if (k == "call" && w.size() >= 2) {
        g.out << "\tcall\t" << w[1] << '\n';
      } else if (k == "ref" && w.size() >= 2) {
        g.out << "\tmov.w\t#" << w[1] << ",w0\n";
      } else if (k == "endfunc") {
        std::string ret = externs.empty() ? "return" : externs.back();
        if (!externs.empty()) externs.pop_back();
        g.out << "\tulnk\n" << (ret == "retfie" ? "\tpop.s\n" : "") << '\t' << ret << '\n';
      } else if (k == "extern" && w.size() >= 2) {
        g.out << "\tglobal\t" << w[1] << '\n';
      }
    }
  }
  // Each module's initialised data and its copy in program memory end even,
  // so that the concatenated data and idata psects stay aligned.
  g.even("data");
  g.even("idata");
  g.even("ydata");
  g.even("yidata");
  g.out << "\n\tend\n";
  const std::string& output = files.back();
  if (!passes::write_file(output, g.out.str())) {
    rep.error(302, "can't create \"%s\"", {output});
    return 1;
  }
  if (!sdb_file.empty() && !passes::write_file(sdb_file, "Tolvex symbolic debug information\n" + g.sdb.str())) {
    rep.error(302, "can't create \"%s\"", {sdb_file});
    return 1;
  }
  return 0;
}
