# The browser host's services, in portable C++ over the page link: built for the page, and built
# on every host for their unit tests.
set(tw_web_dir ${CMAKE_SOURCE_DIR}/platform/web)
tw_library(tw_web_services ${tw_web_dir}/web_terminal.cpp ${tw_web_dir}/web_keyboard.cpp
           ${tw_web_dir}/web_control.cpp ${tw_web_dir}/memory_drive.cpp
           ${tw_web_dir}/web_printers.cpp)
target_link_libraries(tw_web_services PUBLIC tw_terminal tw_dos_names)
