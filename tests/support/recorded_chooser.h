// A scripted file chooser for the tests: records each request (open or
// save, the file type, the starting name) and answers with the name set in
// `answer`, or cancels while it is empty. The test's sink (a document's
// BrowseForFile, the application's file dialog) hands its calls to Answer.
#pragma once

#include "platform/cstring.h"

#include <string>
#include <vector>

namespace testsupport {

struct RecordedChooser {
    struct Request {
        bool open;
        std::string type;
        std::string start;
        bool operator==(const Request&) const = default;
    };

    bool Answer(bool open, const CString& type, CString& fileName) {
        asked.push_back({open, std::string(type.GetString()), std::string(fileName.GetString())});
        if (answer.empty()) return false;
        fileName = answer.c_str();
        return true;
    }

    std::vector<Request> asked;
    std::string answer;  // empty: the user cancels
};

}  // namespace testsupport
