-- The code tables that the pick lists of the sample templates in template/ name: the industry
-- of the quarterly return (HY) and the kind of relation of the related-party report (GLLX).

INSERT INTO CodeTable (Name, Code, Description) VALUES
    ('HY', 'A01', '农业'),
    ('HY', 'C13', '农副食品加工业'),
    ('HY', 'C39', '计算机、通信和其他电子设备制造业'),
    ('HY', 'F51', '批发业'),
    ('HY', 'I65', '软件和信息技术服务业'),
    ('HY', 'M73', '研究和试验发展'),
    ('GLLX', '01', '股权控制'),
    ('GLLX', '02', '资金借贷'),
    ('GLLX', '03', '担保'),
    ('GLLX', '04', '购销或劳务'),
    ('GLLX', '05', '其他关联关系');
