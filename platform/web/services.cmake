# The page's printers, in portable C++ over the page link: built for the page, and built on every
# host for their unit tests.
set(tw_web_dir ${CMAKE_SOURCE_DIR}/platform/web)
tw_library(tw_web_printers ${tw_web_dir}/web_printers.cpp)
target_link_libraries(tw_web_printers PUBLIC tw_kit)
