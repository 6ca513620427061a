#pragma once

#include <QString>
#include <string>

// Catalogue and file-name bytes as the window shows them: UTF-8, without the invisible
// characters that reorder or hide the text around them (directional marks, embeddings,
// overrides and isolates), so that what is shown reads in the order it is held. The held bytes
// themselves stay as they are.
QString DisplayText(const std::string& bytes);
