# The DOM port over page snapshots; libxml2 parses the fragments it inserts.
find_package(LibXml2 REQUIRED)
add_library(platform_mshtml_dom STATIC
  ${CMAKE_CURRENT_LIST_DIR}/json_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dom_port.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dom_fragment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dom_com.cpp
  ${CMAKE_CURRENT_LIST_DIR}/snapshot_pieces.cpp)
target_link_libraries(platform_mshtml_dom PUBLIC platform_com PRIVATE platform_win32 LibXml2::LibXml2)

if(PRAXIUM_TESTS)
  praxium_test(NAME platform_mshtml_dom_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/dom_port_test.cpp
    LIBS platform_mshtml_dom)
endif()
