# The quote lines: the record, pricing rules and calls without widgets; the lines window
# with its price-list page offscreen, on both engines.
qv_add_test(tst_quotelinerecord SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_quotelinerecord.cpp LIBS qv_quotes)
qv_add_test(tst_quotelineswindow GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_quotelineswindow.cpp ${CMAKE_CURRENT_LIST_DIR}/QuoteFixture.h LIBS qv_quotes qv_server)
