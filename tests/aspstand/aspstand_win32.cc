// aspstand: a stand-in for IIS in the tests of kavrosp.dll under Wine. Runs ASP pages (VBScript,
// script_page_win32.h) that create zelt.mox with Server.CreateObject, and prints what each page
// wrote, the cookies it set and the script's outcome as one machine-readable block. Tests only;
// never installed.
//
//   aspstand.exe REQUEST_FILE
//
// REQUEST_FILE (UTF-8, one "key=value" a line; '#' starts a comment):
//   page=download              the operation the default page calls (realplay, download, mediaplay)
//   script=FILE                a VBScript page of its own instead (ASCII)
//   query=id=1&id1=2           the query string, as on the wire
//   form=...                   a form body, as on the wire
//   cookies=a=1; b=2           the Cookie header
//   remote_addr=127.0.0.1      the client's address (default 127.0.0.1)
//   codepage=UTF-8             of the request's bytes and of the cookie values
//   app.NAME=VALUE             an application variable (movie_conn, database_timeout, ...)
//   pages=1  threads=1         how many times the page runs, on how many apartment threads
//
// Output (standard output): for a single page,
//   written <hex of the UTF-8 text>      ended <0|1>
//   cookie <name> <hex of the value>     (one line each, in the order first set)
//   result <empty|null|text> <hex>       or  error <number> <hex of the description>
//   script-error <hex>                   (only when the engine stopped the script)
//   objects <n>
//   end
// For several pages only the tally: "pages <n> results <r> errors <e> script-errors <s>", and
// "end". Exit status 0 when every page ran (whatever its outcome), 1 otherwise.
#include <windows.h>
// After <windows.h>: CommandLineToArgvW.
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/wide_text.h"
#include "pagehost/url_text.h"
#include "platform/com/com.h"
#include "tests/aspstand/script_page_win32.h"

namespace {

struct Settings {
  std::string script;
  pagehost::PageRequest request;
  pagehost::Variables application;
  int pages = 1;
  int threads = 1;
};

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0xF];
  }
  return hex.empty() ? "-" : hex;
}

std::string ReadWhole(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  if (!in) throw base::Error(2, "cannot read " + base::Utf8FromWide(path));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string DefaultScript(const std::string& page) {
  return "On Error Resume Next\r\n"
         "Set o = Server.CreateObject(\"zelt.mox\")\r\n"
         "If Err.Number = 0 Then r = o." +
         page +
         "()\r\n"
         "If Err.Number <> 0 Then\r\n"
         "  Stand.Error Err.Number, Err.Description\r\n"
         "Else\r\n"
         "  Stand.Result r\r\n"
         "End If\r\n";
}

Settings ReadSettings(const std::wstring& path) {
  Settings settings;
  std::string page = "download";
  std::string remote_addr = "127.0.0.1";
  std::string query;
  std::istringstream lines(ReadWhole(path));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) throw base::Error(22, "no '=' in: " + line);
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "page") {
      page = value;
    } else if (key == "script") {
      settings.script = ReadWhole(base::WideFromUtf8(value));
    } else if (key == "query") {
      query = value;
      settings.request.query_string = pagehost::ParseUrlEncoded(value);
    } else if (key == "form") {
      settings.request.form = pagehost::ParseUrlEncoded(value);
    } else if (key == "cookies") {
      settings.request.cookies = pagehost::ParseCookieHeader(value);
    } else if (key == "remote_addr") {
      remote_addr = value;
    } else if (key == "codepage") {
      settings.request.codepage = value;
    } else if (key.rfind("app.", 0) == 0) {
      settings.application[key.substr(4)] = value;
    } else if (key == "pages") {
      settings.pages = std::stoi(value);
    } else if (key == "threads") {
      settings.threads = std::stoi(value);
    } else {
      throw base::Error(22, "unknown key " + key);
    }
  }
  if (settings.script.empty()) settings.script = DefaultScript(page);
  settings.request.server_variables = {
      {"REMOTE_ADDR", remote_addr}, {"REMOTE_HOST", remote_addr}, {"REQUEST_METHOD", "GET"},
      {"QUERY_STRING", query},      {"SCRIPT_NAME", "/" + page},  {"URL", "/" + page},
  };
  return settings;
}

void PrintPage(const aspstand::PageResult& page) {
  std::string block = "written " + Hex(page.output.written) + "\n";
  block += std::string("ended ") + (page.output.ended ? "1" : "0") + "\n";
  for (const auto& [name, value] : page.output.cookies) {
    block += "cookie " + name + " " + Hex(value) + "\n";
  }
  if (page.has_error) {
    block +=
        "error " + std::to_string(page.error_number) + " " + Hex(page.error_description) + "\n";
  } else if (page.has_result) {
    block += "result " + page.result_kind + " " + Hex(page.result) + "\n";
  }
  if (!page.script_error.empty()) block += "script-error " + Hex(page.script_error) + "\n";
  block += "objects " + std::to_string(page.objects_created) + "\nend\n";
  std::fwrite(block.data(), 1, block.size(), stdout);
}

// Runs `count` pages on a thread of its own apartment.
void RunPages(const Settings& settings, int count, std::atomic<int>& results,
              std::atomic<int>& errors, std::atomic<int>& script_errors,
              std::atomic<int>& failures) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    failures += count;
    return;
  }
  for (int i = 0; i < count; ++i) {
    try {
      const aspstand::PageResult page =
          aspstand::RunScriptPage(settings.script, settings.request, settings.application);
      if (page.has_error) ++errors;
      if (page.has_result) ++results;
      if (!page.script_error.empty()) ++script_errors;
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "aspstand: %s\n", failure.what());
      ++failures;
    }
  }
  CoUninitialize();
}

int Run(const std::wstring& request_file) {
  const Settings settings = ReadSettings(request_file);
  if (settings.pages == 1 && settings.threads == 1) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    int status = 0;
    try {
      PrintPage(aspstand::RunScriptPage(settings.script, settings.request, settings.application));
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "aspstand: %s\n", failure.what());
      status = 1;
    }
    CoUninitialize();
    return status;
  }
  std::atomic<int> results{0};
  std::atomic<int> errors{0};
  std::atomic<int> script_errors{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < settings.threads; ++t) {
    const int count = settings.pages / settings.threads + (t < settings.pages % settings.threads);
    threads.emplace_back(RunPages, std::cref(settings), count, std::ref(results), std::ref(errors),
                         std::ref(script_errors), std::ref(failures));
  }
  for (std::thread& thread : threads) thread.join();
  std::printf("pages %d results %d errors %d script-errors %d\nend\n", settings.pages,
              results.load(), errors.load(), script_errors.load());
  return failures.load() == 0 ? 0 : 1;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 2) {
    std::fprintf(stderr, "usage: aspstand REQUEST_FILE\n");
    return 2;
  }
  const std::wstring request_file = argv[1];
  LocalFree(argv);
  try {
    return Run(request_file);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "aspstand: %s\n", failure.what());
    return 1;
  }
}
