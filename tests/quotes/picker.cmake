# The product picker of the quote lines window: its calls and rules, and the page over the
# real procedures on both engines.
qv_add_test(tst_quoteproductpicker GUI SOURCES tst_quoteproductpicker.cpp LIBS qv_quotes qv_server)
target_compile_definitions(tst_quoteproductpicker PRIVATE QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
