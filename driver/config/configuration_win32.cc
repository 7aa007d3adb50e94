// The installation configuration on Windows: the registry key
// HKEY_LOCAL_MACHINE\SOFTWARE\KORVANE\Tolvex\9.50\PL0 with the values
// instdir and language.
#include <windows.h>

#include <optional>
#include <string>

#include "common/path.h"
#include "driver/config/configuration.h"

namespace tolvex {
namespace {

// The product, version and PL0 keys, opened one below the other for
// reading; a failed open leaves none of them open.
struct OpenKeys {
  HKEY product = nullptr, version = nullptr, level = nullptr;
  ~OpenKeys() {
    for (HKEY k : {level, version, product})
      if (k) RegCloseKey(k);
  }
};

// A REG_SZ value read into the registry's 260-byte buffer; a longer value
// counts as unreadable.
std::optional<std::string> query_string(HKEY key, const char* name) {
  char buf[260] = {};
  DWORD type = 0, size = sizeof buf;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS)
    return std::nullopt;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  std::string value(buf, size);
  while (!value.empty() && value.back() == '\0') value.pop_back();
  return value;
}

bool set_string(HKEY key, const char* name, const std::string& value) {
  // Stored with its terminating NUL.
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

}  // namespace

std::string configuration_store_path() { return std::string("HKEY_LOCAL_MACHINE\\") + configuration_key; }

std::string configuration_store_description() { return "the registry key " + configuration_store_path(); }

Configuration::Configuration() = default;
Configuration::~Configuration() = default;

bool Configuration::open() {
  if (open_) return true;
  OpenKeys keys;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KORVANE\\Tolvex", 0, KEY_READ, &keys.product) !=
      ERROR_SUCCESS)
    return false;
  if (RegOpenKeyExA(keys.product, "9.50", 0, KEY_READ, &keys.version) != ERROR_SUCCESS) return false;
  if (RegOpenKeyExA(keys.version, "PL0", 0, KEY_READ, &keys.level) != ERROR_SUCCESS) return false;
  instdir_ = query_string(keys.level, "instdir");
  language_ = query_string(keys.level, "language");
  open_ = true;
  return true;
}

bool Configuration::write(const std::string& instdir, const std::string& language) {
  HKEY version = nullptr, level = nullptr;
  const std::string path = "SOFTWARE\\KORVANE\\Tolvex\\9.50";
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_CREATE_SUB_KEY, nullptr,
                      &version, nullptr) != ERROR_SUCCESS)
    return false;
  const bool made = RegCreateKeyExA(version, "PL0", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &level,
                                    nullptr) == ERROR_SUCCESS;
  RegCloseKey(version);
  if (!made) return false;
  const bool ok = set_string(level, "instdir", instdir) && set_string(level, "language", language);
  RegCloseKey(level);
  close();
  return ok;
}

}  // namespace tolvex
