object Form1: TForm1
  Left = 483
  Top = 341
  BorderStyle = bsDialog
  Caption = 'Pelkarosh'
  ClientHeight = 62
  ClientWidth = 268
  Color = clAppWorkSpace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  object XPButton1: TXPButton
    Left = 8
    Top = 16
    Width = 249
    Height = 17
    Caption = 'Vo Veva'
    TabOrder = 0
  end
  object XPButton2: TXPButton
    Left = 8
    Top = 40
    Width = 249
    Height = 17
    Caption = 'Zovovar'
    TabOrder = 1
  end
end
