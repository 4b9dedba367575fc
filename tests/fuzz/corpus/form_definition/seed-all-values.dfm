object Form1: TForm1
  Left = 483
  Top = $155
  Caption = 'Pel'#39'ka' +
    'rosh'#$263A
  Font.Style = [fsBold, fsItalic]
  Tag = -1
  Scale = 1.5E2
  Ratio = 2.5s
  Lines.Strings = (
    'one'
    'two')
  Items = <
    item
      Caption = 'a'
    end
    item
    end>
  Data = {0A0B0C0D}
  object XPButton1: TXPButton
    Left = 8
    Caption = '&Vo Veva'
    Default = True
    Enabled = False
  end
  inline XPButton2: TXPButton [1]
    Caption = 'Zovovar'
  end
  inherited Other: TXPButton
  end
end
