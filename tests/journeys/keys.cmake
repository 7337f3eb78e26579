# By keys alone: the login window after an unknown operator, 单位选择's query field in the
# tax-agent edition, and Enter after the code in the data manager tool's 数据恢复（PC）.
kv_add_journey(keys_unknown_operator journey_dialog_keys.py DialogKeysJourney.test_unknown_operator)
kv_add_journey(keys_query_field journey_dialog_keys.py DialogKeysJourney.test_query_field_enter)
set_tests_properties(journey_keys_query_field PROPERTIES TIMEOUT 420)
kv_add_journey(keys_data_tool_restore journey_dialog_keys.py
               DialogKeysJourney.test_data_tool_restore_enter)
# The forced password change of the first login left three times: the portal says why it ends.
kv_add_journey(keys_forced_change_given_up journey_dialog_keys.py
               DialogKeysJourney.test_forced_change_given_up)
