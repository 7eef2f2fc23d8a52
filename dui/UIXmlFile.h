// Reads a skin's XML file. pugixml opens whatever fopen opens: a folder
// opens too and reports a size without end, which pugixml then tries to
// allocate, and a named pipe blocks the read. Only a regular file is read.
#pragma once

#include <pugixml.hpp>

#include <filesystem>
#include <string>

namespace DuiLib {

inline pugi::xml_parse_result LoadXmlFile(pugi::xml_document& doc, const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    pugi::xml_parse_result none;
    none.status = pugi::status_file_not_found;
    return none;
  }
  return doc.load_file(path.c_str());
}

}  // namespace DuiLib
