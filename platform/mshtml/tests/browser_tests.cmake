find_package(Qt6 REQUIRED COMPONENTS Network)
praxium_test(NAME platform_mshtml_package_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/package_scheme_test.cpp
  LIBS platform_mshtml_view)
praxium_test(NAME platform_mshtml_web_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/external_test.cpp ${CMAKE_CURRENT_LIST_DIR}/engine_sanitizer_options.cpp
  LIBS platform_mshtml_view Qt6::WebEngineWidgets Qt6::Network)
praxium_test(NAME platform_mshtml_lazystart_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lazystart_test.cpp ${CMAKE_CURRENT_LIST_DIR}/engine_sanitizer_options.cpp
  LIBS platform_mshtml_view Qt6::WebEngineWidgets Qt6::Network)
