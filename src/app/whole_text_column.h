#pragma once
class QWidget;

namespace kestrano::app {

// Keeps a page column wide enough for its texts that cannot wrap (buttons) and tall enough for
// its wrapped texts at the width it really has: a narrow window then scrolls the page instead
// of cutting texts. The page's own minimum height does not follow word wrapping.
void keep_texts_whole(QWidget* column);

}  // namespace kestrano::app
