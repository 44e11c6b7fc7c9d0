rs_test(form_table_test field_table_test.cpp DEPS rs_form rs_store)
rs_test(form_edit_field_test edit_field_test.cpp DEPS rs_form rs_store)
