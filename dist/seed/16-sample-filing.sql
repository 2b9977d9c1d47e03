-- The sample quarterly return may be filed online, as the bureau's own returns are: the fourth
-- flag of its form type. Where it files is the installation's setting (SYSTEM.VEXASERVICEURLTAX
-- for the filing service, TAX.ONLINETAXHOST for the bureau's page).

UPDATE FormType SET FtConfig = '10010000000' WHERE Name = 'SAMPLE_A';
