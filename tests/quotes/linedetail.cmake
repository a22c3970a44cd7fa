# A quote line's own description window offscreen, on both engines.
qv_add_test(tst_quotelinedetail GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_quotelinedetail.cpp ${CMAKE_CURRENT_LIST_DIR}/QuoteFixture.h LIBS qv_quotes qv_server)
target_compile_definitions(tst_quotelinedetail PRIVATE QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
