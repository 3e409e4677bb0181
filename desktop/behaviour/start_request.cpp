/*
 * Reads the words in one pass, then picks a window. The last window option wins, and a later error
 * replaces an earlier one without ending the pass.
 */
#include "start_request.h"

#include "set_files.h"

namespace quorvel::desktop {

StartRequest ParseStartArguments(const std::vector<std::string>& words)
{
    StartRequest request;
    bool optionsEnded = false;
    for (const std::string& word : words) {
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && word == "--split") {
            request.window = StartRequest::Window::Split;
        } else if (!optionsEnded && word == "--glue") {
            request.window = StartRequest::Window::Glue;
        } else if (!optionsEnded && word.size() > 1 && word[0] == '-') {
            // A lone "-" is taken as a path, and so is a word like "-x.bin" once "--" has come.
            request.error = "'" + word + "' is not an option of quorvel";
        } else if (!request.hasPath) {
            request.hasPath = true;
            request.path = word;
        } else {
            request.error = "quorvel opens one file at a time";
        }
    }
    // Only a path without a window option is identified; a given option keeps its window whatever
    // the file is.
    if (request.hasPath && request.window == StartRequest::Window::Splash)
        request.window = IdentifySetFile(request.path).kind != SetFile::Kind::None ? StartRequest::Window::Glue
                                                                                   : StartRequest::Window::Split;
    return request;
}

}  // namespace quorvel::desktop
