#pragma once
// The desktop every test run sees: XDG_DATA_DIRS and XDG_CONFIG_DIRS point at
// the folders the build makes (tests/TestDesktop.cmake), so that no program,
// association, mimeapps list or bus service installed on the machine changes a
// result.

namespace quillet::test {

// Sets the variables for this process and every process it starts; throws when
// the build has not made the folders.
void UseHermeticDesktop();

} // namespace quillet::test
