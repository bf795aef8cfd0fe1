find_package(Qt6 REQUIRED COMPONENTS Network)
praxium_test(NAME platform_mshtml_package_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/package_scheme_test.cpp
  LIBS platform_mshtml_view)
praxium_test(NAME platform_mshtml_web_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/external_test.cpp ${CMAKE_CURRENT_LIST_DIR}/engine_sanitizer_options.cpp
  LIBS platform_mshtml_view Qt6::WebEngineWidgets Qt6::Network)
praxium_test(NAME platform_mshtml_links_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/programlinks_test.cpp ${CMAKE_CURRENT_LIST_DIR}/engine_sanitizer_options.cpp
  LIBS platform_mshtml_view Qt6::WebEngineWidgets Qt6::Network)
praxium_test(NAME platform_mshtml_snapshot_base_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/snapshot_base_test.cpp ${CMAKE_CURRENT_LIST_DIR}/engine_sanitizer_options.cpp
  LIBS platform_mshtml_view Qt6::WebEngineWidgets Qt6::Network)
praxium_test(NAME platform_mshtml_lazystart_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lazystart_test.cpp ${CMAKE_CURRENT_LIST_DIR}/engine_sanitizer_options.cpp
  LIBS platform_mshtml_view Qt6::WebEngineWidgets Qt6::Network)
# Windows are made again only on a real X server: the same test there (one X server at a time).
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME mshtml_lazystart_xvfb
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb
            $<TARGET_FILE:platform_mshtml_lazystart_test>)
  set_tests_properties(mshtml_lazystart_xvfb PROPERTIES TIMEOUT 120 RESOURCE_LOCK praxium_xvfb)
endif()
